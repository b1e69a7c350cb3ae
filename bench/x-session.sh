# Shared by the benchmark scripts (sourced): a virtual X server (Xvfb) and a window manager
# (openbox) of their own. start_x_session SCRATCH starts both, adds their process ids to the
# caller's STARTED array and exports DISPLAY; SCRATCH is a folder for the server's files.
start_x_session() {
    local scratch=$1
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$scratch/display" \
        >/dev/null 2>&1 &
    STARTED+=($!)
    for _ in $(seq 100); do
        [ -s "$scratch/display" ] && break
        sleep 0.05
    done
    export DISPLAY=":$(head -n1 "$scratch/display")"

    openbox --sm-disable >/dev/null 2>&1 &
    STARTED+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.05
    done
}
