# Shared by the measurements of bench/ (sourced, not run): a scratch folder, the programs of a
# session, figures of a process from /proc.

# A scratch folder, removed at the exit with the processes started meanwhile (STARTED) ended.
SCRATCH="$(mktemp -d)"
STARTED=()
end_started() {
    for pid in "${STARTED[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
cleanup() {
    end_started
    rm -rf "$SCRATCH"
}
trap cleanup EXIT

# The time now, then each thread's id with its nanoseconds on a CPU and its context switches
# ("tid:ns:switches").
sample() {
    local pid=$1 task ns threads=()
    for task in /proc/"$pid"/task/*; do
        read -r ns _ <"$task/schedstat" 2>/dev/null || continue
        threads+=("${task##*/}:$ns:$(awk '/ctxt_switches/ {n += $2} END {print n}' \
            "$task/status" 2>/dev/null)")
    done
    echo "$(date +%s%N) ${threads[*]}"
}

# "CPU seconds per hour, wakeups per second" between two samples, over the threads of the later
# one (a thread that ended between them takes its figures with it, one that began counts from
# nothing).
rates() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        n = split(a, s); for (i = 2; i <= n; i++) { split(s[i], t, ":"); ns[t[1]] = t[2]; sw[t[1]] = t[3] }
        m = split(b, e); seconds = (e[1] - s[1]) / 1e9
        for (i = 2; i <= m; i++) { split(e[i], t, ":"); cpu += t[2] - ns[t[1]]; woke += t[3] - sw[t[1]] }
        printf "%.2f %.2f\n", cpu / 1e9 * 3600 / seconds, woke / seconds }'
}

median() {
    printf '%s\n' "$@" | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'
}

# Waits, at most five seconds, until the command succeeds.
wait_for() {
    for _ in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}

# Starts a command in the background, to be ended at the exit; sets STARTED_PID.
start() {
    "$@" >/dev/null 2>&1 &
    STARTED_PID=$!
    STARTED+=("$STARTED_PID")
}

# A private X server (Xvfb) of 1280 x 1024 in DISPLAY, with a folder for its number.
start_x_server() {
    local folder=$1
    rm -f "$folder/display"
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$folder/display" \
        >/dev/null 2>&1 &
    STARTED+=($!)
    for _ in $(seq 100); do
        [ -s "$folder/display" ] && break
        sleep 0.05
    done
    export DISPLAY=":$(head -n1 "$folder/display")"
}

# openbox on DISPLAY, once it manages the screen.
start_window_manager() {
    start openbox --sm-disable
    wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# trayer, an XEmbed notification area, on DISPLAY.
start_trayer() {
    start trayer --edge top --align right --widthtype pixel --width 120 --height 24
    wait_for xdotool search --classname trayer
}
