#!/usr/bin/env bash
# Pausewell hidden in the tray with smart time control on, in each state of a user's day, side by
# side with the floor (bench/BareToolkit.cpp: a frame, a tray icon and a 1 s timer), on three
# desktops:
#   trayer  X11: openbox with trayer, an XEmbed notification area
#   sni     X11: openbox with status-notifier-watcher and gtk-sni-tray-standalone, a
#           StatusNotifierItem host
#   sway    a Wayland session: sway 1.7 headless with XWayland, waybar as the tray; the idle
#           time comes from sway (org_kde_kwin_idle)
# States, each measured for SECONDS (60 unless given):
#   idle         the user idle for less than a rest (work 45 min, rest 10)
#   sparse       the user at work, reading: a pointer move every 3 s (a key typed on sway, whose
#                own input the tests give that way; the compositor counts every input alike)
#   away         the user away for longer than a rest (rest 1 min): the period waits for the
#                user's return
#   before-rest  the minute before a rest (work 2 min, rest 1, sparse input), up to 2 s before it
#   after-rest   the minute after it, from 2 s after its end
#   short        a whole short working period (work 4 min, rest 3, keyboard and mouse block on,
#                sparse input), from 5 s after its start to 5 s before the rest
# The floor is measured idle and under the sparse input, once on each desktop. Each figure is
# wakeups a second (context switches of all threads, from /proc/PID/task/*/status) and CPU seconds
# an hour. A notification service (tests/desktop/fake-notifications.py) takes the notice before
# a rest. What wakes Pausewell in each state: docs/benchmark.md.
#
#   bench/tray-states.sh [seconds, default 60] [desktop...]   (every desktop unless named)
#
# PAUSEWELL_PROGRAM names another build of the program to compare, e.g. an older one.
set -euo pipefail

PROJECT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PAUSEWELL_BUILD_DIR:-$PROJECT_DIR/build}"
SECONDS_PER_STATE="${1:-60}"
shift || true
DESKTOPS=("$@")
[ ${#DESKTOPS[@]} -gt 0 ] || DESKTOPS=(trayer sni sway)
# Sway refuses to run as root: the tests' own user for compositors runs it.
COMPOSITOR_USER=pausewell-compositor

if [ -z "${PAUSEWELL_BENCH_SESSION:-}" ]; then
    cmake --build "$BUILD_DIR" -j 2 --target pausewell bare_toolkit >/dev/null
    PAUSEWELL_BENCH_SESSION=1 exec dbus-run-session \
        --config-file="$PROJECT_DIR/tests/support/session-bus.conf" -- "$0" "$SECONDS_PER_STATE" \
        "${DESKTOPS[@]}"
fi

FLOOR="$BUILD_DIR/bench/bare_toolkit"
PAUSEWELL="${PAUSEWELL_PROGRAM:-$BUILD_DIR/pausewell}"
export NO_AT_BRIDGE=1

source "$PROJECT_DIR/bench/lib.sh"
# sway's user reads its configuration there.
chmod 755 "$SCRATCH"

start "/usr/bin/python3" "$PROJECT_DIR/tests/desktop/fake-notifications.py"

# --- The desktops ---------------------------------------------------------------------------

# Each starts its session's programs and sets DISPLAY (and, for a Wayland session,
# WAYLAND_DISPLAY and XDG_RUNTIME_DIR) for the programs measured; SPARSE_INPUT gives input every
# 3 s until it is ended.

desktop_trayer() {
    start_x_server "$SCRATCH"
    start_window_manager
    start_trayer
    SPARSE_INPUT=sparse_x_input
}

desktop_sni() {
    start_x_server "$SCRATCH"
    start_window_manager
    start status-notifier-watcher
    wait_for dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher
    start gtk-sni-tray-standalone
    sleep 1
    SPARSE_INPUT=sparse_x_input
}

# Runs a command as sway's user, in its session, in place of this shell.
as_compositor_user() {
    if [ "$(id -u)" = 0 ]; then
        exec setpriv --reuid="$(id -u "$COMPOSITOR_USER")" --regid="$(id -g "$COMPOSITOR_USER")" \
            --clear-groups env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
            "$@"
    else
        exec "$@"
    fi
}

# One virtual keyboard for the whole of the input: each new one would change the seat's
# capabilities, which sway tells every client that has bound the seat.
give_sway_input() {
    local keys=()
    for _ in $(seq 1000); do
        keys+=(a -s 3000)
    done
    as_compositor_user wtype "${keys[@]}"
}

desktop_sway() {
    local runtime="$SCRATCH/runtime" environment
    mkdir -m 700 "$runtime"
    if [ "$(id -u)" = 0 ]; then
        id -u "$COMPOSITOR_USER" >/dev/null 2>&1 ||
            useradd --system --no-create-home --shell /usr/sbin/nologin "$COMPOSITOR_USER"
        chown "$COMPOSITOR_USER" "$runtime"
    fi
    environment="$runtime/session-environment"
    printf 'xwayland enable\nexec env >%s.part && mv %s.part %s\n' "$environment" \
        "$environment" "$environment" >"$SCRATCH/sway.config"
    chmod 644 "$SCRATCH/sway.config"
    export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=""
    start as_compositor_user env -i PATH=/usr/bin:/bin HOME="$SCRATCH" XDG_RUNTIME_DIR="$runtime" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        WLR_HEADLESS_OUTPUTS=1 sway -c "$SCRATCH/sway.config"
    for _ in $(seq 200); do
        [ -s "$environment" ] && grep -q '^DISPLAY=' "$environment" && break
        sleep 0.05
    done
    export DISPLAY
    WAYLAND_DISPLAY="$(sed -n 's/^WAYLAND_DISPLAY=//p' "$environment")"
    DISPLAY="$(sed -n 's/^DISPLAY=//p' "$environment")"
    # XWayland lets in only sway's user; the programs measured run as this one.
    [ "$(id -u)" != 0 ] || (as_compositor_user env DISPLAY="$DISPLAY" xhost +si:localuser:root) \
        >/dev/null
    printf '{"layer": "top", "height": 30, "modules-right": ["tray"]}' >"$SCRATCH/waybar.json"
    start env -u DISPLAY -u GDK_BACKEND waybar -c "$SCRATCH/waybar.json"
    sleep 2
    SPARSE_INPUT=give_sway_input
}

# --- The measurements -----------------------------------------------------------------------

# Input every 3 s until killed: a pointer move to and fro on X11, a key on sway.
sparse_x_input() {
    local direction=1
    while true; do
        xdotool mousemove_relative -- "$direction" 0 || true
        direction=$((-direction))
        sleep 3
    done
}

# The figures of the process over the seconds given, from the seconds given on: "wakeups/s
# CPU-s/h".
measure() {
    local pid=$1 from=$2 seconds=$3 before after
    sleep "$from"
    before="$(sample "$pid")"
    sleep "$seconds"
    after="$(sample "$pid")"
    rates "$before" "$after" | awk '{print $2, $1}'
}

# Starts a program with the settings given (Name=value words), in a configuration folder of its
# own; sets PROGRAM_PID.
launch() {
    local program=$1 config="$SCRATCH/config-$RANDOM"
    shift
    mkdir -p "$config/pausewell"
    printf '%s\n' MinimizeOnRun=1 SmartTimeControl=1 OSD=0 TurnOffMonitor=0 "$@" \
        >"$config/pausewell/settings.ini"
    XDG_CONFIG_HOME="$config" "$program" >/dev/null 2>&1 &
    PROGRAM_PID=$!
    STARTED+=("$PROGRAM_PID")
}

end_program() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Runs a state with sparse input or without: "wakeups/s CPU-s/h" of the program in it.
state() {
    local name=$1 program=$2 input_pid="" figures
    shift 2
    case "$name" in
    idle) launch "$program" WorkLength=45 BreakLength=10 ;;
    sparse) launch "$program" WorkLength=45 BreakLength=10 ;;
    away) launch "$program" WorkLength=45 BreakLength=1 ;;
    rest) launch "$program" WorkLength=2 BreakLength=1 ;;
    short) launch "$program" WorkLength=4 BreakLength=3 LockKeyboardAndMouse=1 AllowUnlock=1 ;;
    esac
    case "$name" in
    sparse | rest | short)
        "$SPARSE_INPUT" >/dev/null 2>&1 &
        input_pid=$!
        ;;
    esac
    case "$name" in
    idle | sparse) figures="$(measure "$PROGRAM_PID" 5 "$SECONDS_PER_STATE")" ;;
    # The spell reaches the rest's length a minute after the start.
    away) figures="$(measure "$PROGRAM_PID" 65 "$SECONDS_PER_STATE")" ;;
    # The minute before the rest (the period ends at 120 s), and the one after it (at 180 s).
    rest) figures="$(measure "$PROGRAM_PID" 60 58) $(measure "$PROGRAM_PID" 64 58)" ;;
    short) figures="$(measure "$PROGRAM_PID" 5 230)" ;;
    esac
    [ -z "$input_pid" ] || kill "$input_pid"
    end_program "$PROGRAM_PID"
    echo "$figures"
}

row() {
    printf '%-8s %-13s %12s %12s %14s %14s\n' "$@"
}

row desktop state "floor w/s" "floor CPU" "Pausewell w/s" "Pausewell CPU"
for desktop in "${DESKTOPS[@]}"; do
    (
        STARTED=()
        trap end_started EXIT
        "desktop_$desktop"
        read -r floor_idle floor_idle_cpu <<<"$(state idle "$FLOOR")"
        read -r floor_sparse floor_sparse_cpu <<<"$(state sparse "$FLOOR")"
        for name in idle sparse away; do
            read -r wakeups cpu <<<"$(state "$name" "$PAUSEWELL")"
            if [ "$name" = idle ]; then
                row "$desktop" "$name" "$floor_idle" "$floor_idle_cpu" "$wakeups" "$cpu"
            else
                row "$desktop" "$name" "$floor_sparse" "$floor_sparse_cpu" "$wakeups" "$cpu"
            fi
        done
        read -r before before_cpu after after_cpu <<<"$(state rest "$PAUSEWELL")"
        row "$desktop" before-rest "$floor_sparse" "$floor_sparse_cpu" "$before" "$before_cpu"
        row "$desktop" after-rest "$floor_sparse" "$floor_sparse_cpu" "$after" "$after_cpu"
        read -r wakeups cpu <<<"$(state short "$PAUSEWELL")"
        row "$desktop" short "$floor_sparse" "$floor_sparse_cpu" "$wakeups" "$cpu"
    )
done
