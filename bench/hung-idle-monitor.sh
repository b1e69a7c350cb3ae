#!/usr/bin/env bash
# Pausewell in a Wayland session whose GNOME idle monitor takes the program's calls and never
# answers (tests/linux/fake_compositor.py "idle-monitor-hung"), beside a screen saver that tells
# the idle time, and for comparison with the screen saver alone: the longest time its main loop
# stood still (by the window manager's ping, bench/LoopStall.cpp) and when its first rest began
# and ended, with work and rest a minute each, on a private X server and session bus. In real
# time: a run takes two minutes and a quarter.
#
#   bench/hung-idle-monitor.sh
set -euo pipefail

PROJECT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PAUSEWELL_BUILD_DIR:-$PROJECT_DIR/build}"

if [ -z "${PAUSEWELL_BENCH_SESSION:-}" ]; then
    cmake --build "$BUILD_DIR" -j 2 --target pausewell loop_stall >/dev/null
    PAUSEWELL_BENCH_SESSION=1 exec dbus-run-session \
        --config-file="$PROJECT_DIR/tests/support/session-bus.conf" -- "$0" "$@"
fi

source "$PROJECT_DIR/bench/lib.sh"
export NO_AT_BRIDGE=1
start_x_server "$SCRATCH"

mkdir -p "$SCRATCH/config/pausewell"
printf '%s\n' WorkLength=1 BreakLength=1 SmartTimeControl=1 TurnOffMonitor=0 MoreMinutesDialog=0 \
    NotifyBeforeRest=0 LockWorkstation=0 >"$SCRATCH/config/pausewell/settings.ini"

# "longest ms, rest's start s, rest's end s" of a run with the stand-in services given.
run() {
    local services
    "/usr/bin/python3" "$PROJECT_DIR/tests/linux/fake_compositor.py" \
        "$DBUS_SESSION_BUS_ADDRESS" "$@" >"$SCRATCH/services" 2>/dev/null &
    services=$!
    STARTED+=("$services")
    wait_for grep -q ready "$SCRATCH/services"
    # A Wayland session where no compositor answers: only the services on the bus.
    XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=pausewell-none XDG_RUNTIME_DIR="$SCRATCH" \
        XDG_CONFIG_HOME="$SCRATCH/config" "$BUILD_DIR/bench/loop_stall" 130 Pausewell \
        "Rest time" "$BUILD_DIR/pausewell"
    kill "$services"
    wait "$services" 2>/dev/null || true
}

printf '%-40s %12s %16s %14s\n' "services" "longest ms" "rest's start s" "rest's end s"
printf '%-40s %12s %16s %14s\n' "screen saver alone" $(run screensaver)
printf '%-40s %12s %16s %14s\n' "idle monitor that never answers" $(run idle-monitor-hung screensaver)
