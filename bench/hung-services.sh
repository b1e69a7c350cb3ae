#!/usr/bin/env bash
# Pausewell among desktop services that hang: each takes the program's calls and never answers
# (or, for a bus-activated one, never comes). For each it prints the longest stall of the
# program's main loop over its first working period and rest (timed by the window manager's
# ping, _NET_WM_PING, which GTK answers from the loop), how late the rest starts and ends
# against the clock, when the box that tells of a notice nobody took showed, and how a second
# start made while the call hangs ended: after how long, with what exit status.
#
#   bench/hung-services.sh [scenario...]      (every scenario unless named; names below)
#
# Each scenario has a session bus of its own that starts no installed service, the program
# works 1 minute and rests 1 minute in real time ("Notify before rest", "Lock workstation " and
# "Lock keyboard and mouse" on), on a virtual X server with openbox shared by the scenarios. A
# run takes about two minutes a scenario.
set -euo pipefail

PROJECT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PAUSEWELL_BUILD_DIR:-$PROJECT_DIR/build}"
cmake --build "$BUILD_DIR" -j 2 --target pausewell hung_service_bench >/dev/null

PAUSEWELL="$BUILD_DIR/pausewell"
BENCH="$BUILD_DIR/bench/hung_service_bench"
STANDINS="$PROJECT_DIR/tests/desktop"
BUS_CONFIG="$PROJECT_DIR/tests/support/session-bus.conf"
# Debian's interpreter, which has python3-dbus.
PYTHON=/usr/bin/python3
WORK_SECONDS=60
REST_SECONDS=60
# The notice comes ten seconds before the rest.
NOTICE_SECONDS=$((WORK_SECONDS - 10))
export NO_AT_BRIDGE=1

ALL_SCENARIOS=(healthy notice-stopped notice-silent notice-activated locker lockers watcher
               display-config display-config-at-rest)

describe() {
    case $1 in
    healthy) echo "nothing hangs (dunst answers the notice)" ;;
    notice-stopped) echo "takes Notify and never answers (dunst stopped)" ;;
    notice-silent) echo "notification service answers nothing at all" ;;
    notice-activated) echo "bus-activated notification daemon never takes its name" ;;
    locker) echo "one screen locker never answers Lock / GetActive" ;;
    lockers) echo "two screen lockers never answer Lock / GetActive" ;;
    watcher) echo "StatusNotifierWatcher never answers the registration" ;;
    display-config) echo "GNOME's display configuration never answers" ;;
    display-config-at-rest) echo "GNOME's display configuration hangs at the rest" ;;
    *) return 1 ;;
    esac
}

SCRATCH="$(mktemp -d)"
STARTED=()
SCENARIO_STARTED=()
end_processes() {
    local pid
    for pid in "$@"; do
        # A stopped process takes its SIGTERM once it goes on.
        kill -TERM "$pid" 2>/dev/null || true
        kill -CONT "$pid" 2>/dev/null || true
    done
}
cleanup() {
    end_processes "${SCENARIO_STARTED[@]}" "${STARTED[@]}"
    wait 2>/dev/null || true
    rm -rf "$SCRATCH"
}
trap cleanup EXIT

source "$PROJECT_DIR/bench/x-session.sh"
start_x_session "$SCRATCH"

# Waits until a line of the file matches, at most ten seconds.
wait_for_line() {
    for _ in $(seq 200); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "no '$2' in $1" >&2
    return 1
}

owns_name() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}

# Starts a program of the scenario in the background, its output in the given file.
start() {
    local log=$1
    shift
    "$@" </dev/null >"$log" 2>&1 &
    SCENARIO_STARTED+=($!)
}

# Prints the figures of one scenario: "stall rest-start rest-end box second-exit second-status".
run_scenario() {
    local name=$1 dir="$SCRATCH/$1" config="$BUS_CONFIG" stop=() environment=()
    local settings="WorkLength=1\nBreakLength=1\nNotifyBeforeRest=1\nLockWorkstation=1\n"
    settings+="LockKeyboardAndMouse=1\nAllowUnlock=0\nSmartTimeControl=0\nMoreMinutesDialog=0\n"
    # The second start is made while the hung call waits for its answer: the notice's, the
    # lock's at the rest's start, or the probes' at start-up.
    local second_start=$((NOTICE_SECONDS + 2))
    mkdir -p "$dir/config/pausewell"
    SCENARIO_STARTED=()

    if [ "$name" = notice-activated ]; then
        mkdir "$dir/services"
        printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=%s\n' \
            "/bin/sh -c 'echo \$\$ >$dir/activated; exec sleep 600 </dev/null >/dev/null 2>&1'" \
            >"$dir/services/org.freedesktop.Notifications.service"
        config="$dir/bus.conf"
        sed "s|</busconfig>|  <servicedir>$dir/services</servicedir>\n</busconfig>|" \
            "$BUS_CONFIG" >"$config"
    fi
    dbus-daemon --config-file="$config" --nofork --print-address=3 3>"$dir/address" \
        </dev/null >/dev/null 2>&1 &
    SCENARIO_STARTED+=($!)
    wait_for_line "$dir/address" unix
    export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$dir/address")"

    # One service hangs at a time: the notice goes to dunst where it is not the one.
    case $name in
    notice-silent | notice-activated) ;;
    *)
        start "$dir/dunst.log" dunst -config "$STANDINS/dunstrc"
        for _ in $(seq 200); do
            owns_name org.freedesktop.Notifications && break
            sleep 0.05
        done
        if [ "$name" = notice-stopped ]; then
            stop=("${SCENARIO_STARTED[-1]}" $((NOTICE_SECONDS - 1)))
        fi
        ;;
    esac
    local hung=(start "$dir/service.log" "$PYTHON" "$STANDINS/hung-service.py")
    case $name in
    notice-silent) "${hung[@]}" org.freedesktop.Notifications ;;
    locker) "${hung[@]}" org.freedesktop.ScreenSaver ;;
    lockers) "${hung[@]}" org.freedesktop.ScreenSaver org.gnome.ScreenSaver ;;
    watcher) start "$dir/service.log" "$PYTHON" "$STANDINS/refusing-watcher.py" hung ;;
    display-config | display-config-at-rest)
        local answered=()
        if [ "$name" = display-config-at-rest ]; then
            answered=(--reads-answered)
        fi
        "${hung[@]}" "${answered[@]}" org.gnome.Mutter.DisplayConfig
        # GNOME's display configuration switches the monitor in a Wayland session.
        environment=(XDG_SESSION_TYPE=wayland)
        settings+="TurnOffMonitor=1\n"
        ;;
    esac
    case $name in
    notice-silent | locker | lockers | watcher | display-config*)
        wait_for_line "$dir/service.log" '^ready' ;;
    esac
    case $name in
    locker | lockers | display-config-at-rest) second_start=$((WORK_SECONDS + 2)) ;;
    watcher | display-config) second_start=0.3 ;;
    esac
    [[ $settings == *TurnOffMonitor* ]] || settings+="TurnOffMonitor=0\n"
    printf "$settings" >"$dir/config/pausewell/settings.ini"

    env XDG_CONFIG_HOME="$dir/config" DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus \
        "${environment[@]}" "$BENCH" "$WORK_SECONDS" "$REST_SECONDS" "$second_start" \
        "${stop[@]}" -- "$PAUSEWELL" 2>"$dir/bench.log" || true
    if [ -s "$dir/activated" ]; then
        SCENARIO_STARTED+=("$(cat "$dir/activated")")
    fi
    end_processes "${SCENARIO_STARTED[@]}"
    wait 2>/dev/null || true
    SCENARIO_STARTED=()
    unset DBUS_SESSION_BUS_ADDRESS
}

scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=("${ALL_SCENARIOS[@]}")
for name in "${scenarios[@]}"; do
    describe "$name" >/dev/null || { echo "no scenario '$name'" >&2; exit 2; }
done

echo "Work ${WORK_SECONDS} s, rest ${REST_SECONDS} s; openbox on Xvfb; $(nproc) CPUs." \
    "Milliseconds; the rest against the clock."
row() {
    printf "%-56s %7s %7s %7s %7s %7s %7s\n" "$@"
}
row "a service that..." "stall" "start" "end" "box" "second" "exit"
for name in "${scenarios[@]}"; do
    read -r stall rest_start rest_end box second status <<<"$(run_scenario "$name")" || true
    row "$(describe "$name")" "${stall:--}" "${rest_start:--}" "${rest_end:--}" "${box:--}" \
        "${second:--}" "${status:--}"
done
