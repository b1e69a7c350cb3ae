#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch folder and starts the unpacked program
# under the test run's X server: it must show its window with its icon, and its About dialog
# must find the license installed beside it (a missing license makes the toolkit report an
# error in a window of its own, which the second run provokes on purpose).
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d)
trap 'kill "${program_pid:-}" 2>/dev/null || true; rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/package" >/dev/null)
package=$(ls "$scratch"/package/*.deb)
dpkg-deb -x "$package" "$scratch/root"
expect() { # description, then the command that must succeed
    local what=$1
    shift
    "$@" || { echo "missing: $what"; exit 1; }
}
depends=$(dpkg-deb -f "$package" Depends)
expect "the toolkit among the dependencies ($depends)" grep -q libwxgtk3.2 <<<"$depends"
expect "the command on the path" test -L "$scratch/root/usr/bin/pausewell"
expect "the license beside the program" test -f "$scratch/root/usr/lib/pausewell/license.txt"
expect "the rules of healthy work with the documentation" \
    cmp "$(dirname "$0")/../../res/healthy-work.html" \
    "$scratch/root/usr/share/doc/pausewell/healthy-work.html"
expect "the menu entry" test -f "$scratch/root/usr/share/applications/pausewell.desktop"
expect "the autostart entry" test -f "$scratch/root/etc/xdg/autostart/pausewell.desktop"
for size in 16 22 24 32 48 64 128 256; do
    expect "the ${size} pixel icon" \
        test -f "$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/pausewell.png"
done

# Asks the program to end as the session would, and makes sure it does.
stop_program() {
    kill -TERM "$program_pid"
    for _ in $(seq 50); do
        kill -0 "$program_pid" 2>/dev/null || { wait "$program_pid" || true; return 0; }
        sleep 0.1
    done
    kill -KILL "$program_pid"
    echo "the program did not end when asked to"
    exit 1
}

wait_for_window() { # name pattern; prints the window id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] &&
            { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Starts the unpacked program through the command on the path, opens About and reports
# whether an error window appeared.
about_reports_error() {
    mkdir -p "$scratch/config/pausewell"
    printf 'SmartTimeControl=0\n' > "$scratch/config/pausewell/settings.ini"
    XDG_CONFIG_HOME="$scratch/config" NO_AT_BRIDGE=1 "$scratch/root/usr/bin/pausewell" &
    program_pid=$!
    main=$(wait_for_window '^Pausewell$') || { echo "no main window"; stop_program; exit 1; }
    local icon
    icon=$(xprop -id "$main" _NET_WM_ICON)
    grep -q "Icon (32 x 32)" <<<"$icon" || { echo "no icon"; stop_program; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" 30 $((HEIGHT - 20)) click 1
    wait_for_window '^About$' >/dev/null || { echo "no About dialog"; stop_program; exit 1; }
    sleep 1
    local error=1
    xdotool search --onlyvisible --name 'Error' >/dev/null 2>&1 && error=0
    stop_program
    return $error
}

if about_reports_error; then
    echo "the installed program did not find its license"
    exit 1
fi
rm "$scratch/root/usr/lib/pausewell/license.txt"
if ! about_reports_error; then
    echo "a missing license went unnoticed: the check above proves nothing"
    exit 1
fi
echo "1 passed, 0 failed"
