#!/usr/bin/env bash
# The program in a Wayland session: Debian's weston with its headless backend and XWayland. The
# program starts, shows its windows through XWayland and, finding no service of the compositor
# that tells the user's idle time (weston has none, on D-Bus or among its Wayland protocols), says
# that smart time control is off instead of counting the user idle forever.
# Usage: program_under_weston.sh BUILD_DIR
set -euo pipefail

build_dir="$1"
scratch="$(mktemp -d)"
weston_pid=""
program_pid=""
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to 20 s (a guard against a hang, not a measure) for the command to succeed.
wait_for() {
    for _ in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=wayland-test --xwayland --idle-time=0 \
    >"$scratch/weston.log" 2>&1 &
weston_pid=$!
# Weston names the display its XWayland listens on.
if ! wait_for grep -q "xserver listening on display" "$scratch/weston.log"; then
    cat "$scratch/weston.log" >&2
    exit 1
fi
display="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$scratch/weston.log")"

export WAYLAND_DISPLAY=wayland-test DISPLAY="$display" XDG_CONFIG_HOME="$scratch/config"
unset XAUTHORITY XDG_SESSION_TYPE
export NO_AT_BRIDGE=1
dbus-run-session --config-file="$(dirname "$0")/../support/session-bus.conf" -- \
    "$build_dir/pausewell" >"$scratch/program.log" 2>&1 &
program_pid=$!

# The message of the smart time control, in a window of the X server that weston started.
if ! wait_for xdotool search --name '^Please note\.\.\.$'; then
    echo "no message about smart time control on $display" >&2
    xdotool search --name . getwindowname %@ >&2 || true
    cat "$scratch/program.log" >&2
    exit 1
fi
if ! xdotool search --name '^Pausewell' >/dev/null; then
    echo "the main window is not there" >&2
    exit 1
fi
echo "Pausewell runs through XWayland on $display and reports the Wayland session"
