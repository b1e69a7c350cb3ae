#!/usr/bin/env bash
# Pausewell side by side with the floor: a bare toolkit program (bench/BareToolkit.cpp) with a
# frame of 30 controls, a tray icon and a 1 s timer that writes two texts and the tooltip, the
# least a program of this kind can cost with this toolkit.
#
# Both run in turn in one session of their own: a private D-Bus session, a virtual X server
# (Xvfb), a window manager (openbox) and a notification-area host (trayer), after one unmeasured
# launch of the floor (the first toolkit program of a session fills the font caches). For each it
# prints RSS and PSS, CPU seconds per hour idle (Pausewell with its window shown and hidden in
# the tray, the on-screen timer off), CPU under 50 pointer moves a second (xdotool; Pausewell's
# smart time control on, its window shown and in the tray) with the hand already on the mouse,
# and apart from that what a hand coming back to the mouse costs Pausewell in the tray, wakeups
# a second (context switches of all its threads), threads and the milliseconds from start to the
# first window on the screen
# (the median of STARTS launches of each, in turn, 9 unless set); then Pausewell's ratio to the
# floor. With the window shown, Pausewell is measured idle and under input in turn, twice, half
# the time each.
#
#   bench/compare.sh [idle seconds, default 30] [input seconds, default 20]
#
# PAUSEWELL_PROGRAM names another build of the program to compare, e.g. an older one.
#
# Figures come from /proc (schedstat, status, smaps_rollup) and the X server; the window
# manager and the tray host are left running for both alike.
set -euo pipefail

PROJECT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PAUSEWELL_BUILD_DIR:-$PROJECT_DIR/build}"
IDLE_SECONDS="${1:-30}"
INPUT_SECONDS="${2:-20}"
SETTLE_SECONDS="${SETTLE_SECONDS:-5}"
STARTS="${STARTS:-9}"
RETURNS="${RETURNS:-5}"
INPUT_RATE=50

if [ -z "${PAUSEWELL_BENCH_SESSION:-}" ]; then
    cmake --build "$BUILD_DIR" -j 2 --target pausewell bare_toolkit first_map_time >/dev/null
    # A bus that starts nothing installed: a notification service or the like would run
    # beside the two programs only by chance.
    PAUSEWELL_BENCH_SESSION=1 exec dbus-run-session \
        --config-file="$PROJECT_DIR/tests/support/session-bus.conf" -- "$0" "$@"
fi

FLOOR="$BUILD_DIR/bench/bare_toolkit"
PAUSEWELL="${PAUSEWELL_PROGRAM:-$BUILD_DIR/pausewell}"
FIRST_MAP_TIME="$BUILD_DIR/bench/first_map_time"

SCRATCH="$(mktemp -d)"
STARTED=()
cleanup() {
    for pid in "${STARTED[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$SCRATCH"
}
trap cleanup EXIT

# --- The session ---------------------------------------------------------------------------

source "$PROJECT_DIR/bench/x-session.sh"
start_x_session "$SCRATCH"
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
STARTED+=($!)
for _ in $(seq 100); do
    xdotool search --classname trayer >/dev/null 2>&1 && break
    sleep 0.05
done
sleep 1

# Pausewell's settings: the defaults, the window shown at start, smart time control on, the
# on-screen timer off.
export XDG_CONFIG_HOME="$SCRATCH/config"
mkdir -p "$XDG_CONFIG_HOME/pausewell"
printf 'MinimizeOnRun=0\nSmartTimeControl=1\nOSD=0\n' >"$XDG_CONFIG_HOME/pausewell/settings.ini"

# --- Figures of a process ------------------------------------------------------------------

# Nanoseconds on a CPU and context switches, summed over the threads, and the time now.
sample() {
    local pid=$1 ns=0 switches=0 task value
    for task in /proc/"$pid"/task/*; do
        read -r value _ <"$task/schedstat" || continue
        ns=$((ns + value))
        switches=$((switches + $(awk '/ctxt_switches/ {n += $2} END {print n}' "$task/status")))
    done
    echo "$ns $switches $(date +%s%N)"
}

# "CPU seconds per hour, wakeups per second" between two samples.
rates() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        split(a, s); split(b, e); seconds = (e[3] - s[3]) / 1e9
        printf "%.2f %.2f\n", (e[1] - s[1]) / 1e9 * 3600 / seconds, (e[2] - s[2]) / seconds }'
}

# For the given seconds, IDLE_SECONDS unless given.
idle_rates() {
    local before
    before="$(sample "$1")"
    sleep "${2:-$IDLE_SECONDS}"
    rates "$before" "$(sample "$1")"
}

# Pointer moves by one pixel to and fro, away from every window, at INPUT_RATE a second, with the
# hand already on the mouse (one move and a second before them, whose cost return_cost shows):
# "CPU seconds per hour, wakeups per second, moves per second".
# For the given seconds, INPUT_SECONDS unless given.
input_rates() {
    local pid=$1 count=$((${2:-$INPUT_SECONDS} * INPUT_RATE)) moves=() before after start end i
    for ((i = 0; i < count; i++)); do
        # Relative moves go through XTest, as a device's input does.
        moves+=(mousemove_relative -- $((1 - 2 * (i % 2))) 0 sleep "0.0$((1000 / INPUT_RATE))")
    done
    xdotool mousemove 1000 900 mousemove_relative -- 1 0 sleep 1
    before="$(sample "$pid")"
    start=$(date +%s%N)
    xdotool "${moves[@]}"
    end=$(date +%s%N)
    after="$(sample "$pid")"
    echo "$(rates "$before" "$after") $(awk -v n="$count" -v t=$((end - start)) \
        'BEGIN {printf "%.1f", n / (t / 1e9)}')"
}

# CPU milliseconds, above the program's idle figure (CPU seconds per hour), that a hand coming
# back to the mouse costs: one move after the pointer was quiet for over ten seconds, and the
# twelve seconds after it (the input hooks take the pointer's moves as events again ten seconds
# after its last move). The median of RETURNS returns, each after such a quiet spell.
return_cost() {
    local pid=$1 idle=$2 costs=() before after _
    for _ in $(seq "$RETURNS"); do
        xdotool mousemove 1000 900
        sleep 11
        before="$(sample "$pid")"
        xdotool mousemove_relative -- 1 0
        sleep 12
        after="$(sample "$pid")"
        costs+=("$(awk -v a="$before" -v b="$after" -v idle="$idle" 'BEGIN {
            split(a, s); split(b, e); seconds = (e[3] - s[3]) / 1e9
            printf "%.2f\n", ((e[1] - s[1]) / 1e9 - idle * seconds / 3600) * 1000 }')")
    done
    median "${costs[@]}"
}

# "RSS MiB, PSS MiB, threads". PSS shares each page among the processes of the whole machine
# that map it, so it moves with whatever else runs; RSS does not.
memory() {
    awk '/^Rss:/ {rss = $2} /^Pss:/ {pss = $2} END {printf "%.1f %.1f ", rss / 1024, pss / 1024}' \
        "/proc/$1/smaps_rollup"
    awk '/^Threads:/ {print $2}' "/proc/$1/status"
}

# Starts a program; sets LAUNCHED_PID and STARTUP_MS. The clock stays its parent until it ends.
launch() {
    local result="$SCRATCH/launch"
    : >"$result"
    "$FIRST_MAP_TIME" "$@" >"$result" &
    CLOCK_PID=$!
    STARTED+=("$CLOCK_PID")
    while [ ! -s "$result" ]; do sleep 0.05; done
    read -r LAUNCHED_PID STARTUP_MS <"$result"
    STARTED+=("$LAUNCHED_PID")
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$CLOCK_PID" 2>/dev/null || true
}

# The median start-up times of STARTS launches of the floor and of Pausewell, launched in turn so
# that the ups and downs of the machine fall on both alike: "floor ms, Pausewell ms".
startup_medians() {
    local floor_times=() pw_times=() _
    for _ in $(seq "$STARTS"); do
        launch_once "$FLOOR"
        floor_times+=("$STARTUP_MS")
        launch_once "$PAUSEWELL"
        pw_times+=("$STARTUP_MS")
    done
    echo "$(median "${floor_times[@]}") $(median "${pw_times[@]}")"
}

# Launches a program for its start-up time (STARTUP_MS) and ends it.
launch_once() {
    launch "$1"
    sleep 1
    stop "$LAUNCHED_PID"
}

median() {
    printf '%s\n' "$@" | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'
}

# The window manager's close request to a program's visible top-level window (Alt+F4).
close_window() {
    local window
    window="$(xdotool search --onlyvisible --pid "$1" --name . | head -n1)"
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
    sleep 1
    if xwininfo -id "$window" | grep -q IsViewable; then
        echo "the window did not close" >&2
        exit 1
    fi
}

# --- The runs ------------------------------------------------------------------------------

launch "$FLOOR"
sleep "$SETTLE_SECONDS"
stop "$LAUNCHED_PID"

read -r floor_startup pw_startup <<<"$(startup_medians)"

launch "$FLOOR"
floor_pid=$LAUNCHED_PID
sleep "$SETTLE_SECONDS"
read -r floor_rss floor_pss floor_threads <<<"$(memory "$floor_pid")"
read -r floor_idle floor_idle_wakeups <<<"$(idle_rates "$floor_pid")"
read -r floor_input floor_input_wakeups floor_rate <<<"$(input_rates "$floor_pid")"
stop "$floor_pid"

launch "$PAUSEWELL"
pw_pid=$LAUNCHED_PID
sleep "$SETTLE_SECONDS"
read -r pw_rss pw_pss pw_threads <<<"$(memory "$pw_pid")"
# Idle and input in turn, twice, each half the time, so that the ups and downs of this shared
# machine fall on both alike: the difference between the two is the cost of the input.
shown_figures=()
for _ in 1 2; do
    shown_figures+=($(idle_rates "$pw_pid" $((IDLE_SECONDS / 2))))
    shown_figures+=($(input_rates "$pw_pid" $((INPUT_SECONDS / 2))))
done
read -r pw_shown pw_shown_wakeups pw_shown_input pw_shown_input_wakeups <<<"$(
    awk -v f="${shown_figures[*]}" 'BEGIN {
        split(f, v)  # idle CPU, idle wakeups, input CPU, input wakeups, moves/s; twice
        printf "%.2f %.2f %.2f %.2f\n", (v[1] + v[6]) / 2, (v[2] + v[7]) / 2,
            (v[3] + v[8]) / 2, (v[4] + v[9]) / 2 }')"
close_window "$pw_pid"
# The input hooks take the pointer's moves as events again ten seconds after its last move.
sleep $((SETTLE_SECONDS + 10))
read -r pw_hidden pw_hidden_wakeups <<<"$(idle_rates "$pw_pid")"
pw_return="$(return_cost "$pw_pid" "$pw_hidden")"
read -r pw_input pw_input_wakeups pw_rate <<<"$(input_rates "$pw_pid")"
read -r pw_rss_hidden pw_pss_hidden _ <<<"$(memory "$pw_pid")"
stop "$pw_pid"

# --- The table -----------------------------------------------------------------------------

echo "Idle ${IDLE_SECONDS} s, input ${INPUT_SECONDS} s (floor ${floor_rate}, Pausewell" \
    "${pw_rate} moves/s), settled ${SETTLE_SECONDS} s; ${NO_AT_BRIDGE:+NO_AT_BRIDGE=$NO_AT_BRIDGE, }$(nproc) CPUs"
row() {
    awk -v name="$1" -v floor="$2" -v pw="$3" 'BEGIN {
        ratio = (floor > 0 && pw != "-") ? sprintf("%.2f", pw / floor) : "-"
        printf "%-44s %10s %10s %8s\n", name, floor, pw, ratio }'
}
printf "%-44s %10s %10s %8s\n" "figure" "floor" "Pausewell" "ratio"
row "RSS MiB" "$floor_rss" "$pw_rss"
row "PSS MiB" "$floor_pss" "$pw_pss"
row "RSS MiB, in the tray" "$floor_rss" "$pw_rss_hidden"
row "PSS MiB, in the tray" "$floor_pss" "$pw_pss_hidden"
row "CPU s per hour idle, window shown" "$floor_idle" "$pw_shown"
row "CPU s per hour idle, in the tray" "$floor_idle" "$pw_hidden"
row "CPU s per hour under input, window shown" "$floor_input" "$pw_shown_input"
row "CPU s per hour under input, in the tray" "$floor_input" "$pw_input"
# Pausewell's own idle figure in the tray is next to nothing, so its ratio there may have no
# meaning.
own_ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {if (b >= 0.01) printf "%.2f", a / b; else print "-"}'
}
row "CPU ms per return to the mouse, in the tray" "-" "$pw_return"
row "CPU under input / own idle, window shown" "$(own_ratio "$floor_input" "$floor_idle")" \
    "$(own_ratio "$pw_shown_input" "$pw_shown")"
row "CPU under input / own idle, in the tray" "$(own_ratio "$floor_input" "$floor_idle")" \
    "$(own_ratio "$pw_input" "$pw_hidden")"
row "wakeups/s idle, window shown" "$floor_idle_wakeups" "$pw_shown_wakeups"
row "wakeups/s idle, in the tray" "$floor_idle_wakeups" "$pw_hidden_wakeups"
row "wakeups/s under input, window shown" "$floor_input_wakeups" "$pw_shown_input_wakeups"
row "wakeups/s under input, in the tray" "$floor_input_wakeups" "$pw_input_wakeups"
row "threads" "$floor_threads" "$pw_threads"
row "start-up ms to the first window (median of $STARTS)" "$floor_startup" "$pw_startup"
