#!/usr/bin/env bash
# Builds the Debian package and checks it as a distribution and a software centre would: lintian
# finds no error and no warning, the AppStream metadata and the menu entry are valid and name each
# other, the manual page reads and the documents name the package's version. The package carries
# the catalog of every language and the menu entry and metadata in every language, and no
# autostart entry for every user. Then it unpacks the package into a scratch folder and starts
# the unpacked program under the test run's X server: it must show its window with its icon,
# under the window class its menu entry names, and its About dialog must find the license
# installed beside it (a missing license makes the toolkit report an error in a window of its
# own, which the second run provokes on purpose); started in German, it speaks German, from the
# installed catalog. Every setting that the program saves must be described in the manual page.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'kill "${program_pid:-}" "${lintian_pid:-}" 2>/dev/null || true; rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/package" >/dev/null)
package=$(ls "$scratch"/package/*.deb)
# lintian takes the longest of all: it looks at the package while the program runs.
lintian --no-cfg --ignore-lintian-env --fail-on error,warning "$package" >"$scratch/lintian.txt" \
    2>&1 &
lintian_pid=$!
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
id=org.example.pausewell
menu_entry=$scratch/root/usr/share/applications/$id.desktop
metadata=$scratch/root/usr/share/metainfo/$id.metainfo.xml
manual_page=$scratch/root/usr/share/man/man1/pausewell.1.gz
expect "the menu entry" test -f "$menu_entry"
expect "no autostart entry for every user" test ! -e "$scratch/root/etc/xdg/autostart"
expect "the software-centre metadata" test -f "$metadata"
expect "the manual page" test -f "$manual_page"
for size in 16 22 24 32 48 64 128 256; do
    expect "the ${size} pixel icon" \
        test -f "$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/pausewell.png"
done

# The metadata on its own and together with the menu entry it names.
expect "valid metadata" appstreamcli validate-tree --no-net --strict "$scratch/root"
expect "a valid menu entry" desktop-file-validate "$menu_entry"
for language in $(grep -v '^#' "$source_dir/po/LINGUAS"); do
    expect "the $language catalog" \
        test -f "$scratch/root/usr/share/locale/$language/LC_MESSAGES/pausewell.mo"
    for key in Name GenericName Comment Keywords; do
        expect "the menu entry's $key in $language" grep -q "^$key\[$language\]=." "$menu_entry"
    done
    for element in summary p li; do
        expect "the metadata's $element in $language" \
            grep -q "<$element xml:lang=\"$language\">" "$metadata"
    done
done
# The warnings are those of the page's formatting, which lintian reports as well.
manual_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual_page" 2>&1 \
    >"$scratch/manual.txt")
expect "a manual page without formatting warnings ($manual_warnings)" test -z "$manual_warnings"
expect "the manual page's name line" grep -q "pausewell - " "$scratch/manual.txt"
zcat "$manual_page" >"$scratch/manual.1"

version=$(dpkg-deb -f "$package" Version)
zcat "$scratch/root/usr/share/doc/pausewell/changelog.gz" >"$scratch/changelog"
expect "the package's version at the head of the changelog" \
    test "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version"
newest_release=$(grep -o -m1 '<release version="[^"]*"' "$metadata" | cut -d'"' -f2)
expect "the package's version as the metadata's newest release ($newest_release)" \
    test "$newest_release" = "$version"
expect "the package's version in the manual page" \
    grep -q "^\.TH .*\"Pausewell $version\"" "$scratch/manual.1"
# The screenshot's address is that of a file of this source tree at this version's tag.
screenshot=$(grep -o '<image>[^<]*</image>' "$metadata" | sed 's|<image>\(.*\)</image>|\1|')
expect "the screenshot ($screenshot) as a file of the source at v$version" \
    test -f "$source_dir/${screenshot#*/raw/v"$version"/}"
window_class=$(sed -n 's/^StartupWMClass=//p' "$menu_entry")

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
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] &&
            { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Starts the unpacked program through the command on the path, in the language given (English
# unless told), opens About, whose title is given in that language, and reports whether an error
# window appeared.
about_reports_error() {
    local language=${1:-} about_title=${2:-About}
    mkdir -p "$scratch/config/pausewell"
    printf 'SmartTimeControl=0\n' > "$scratch/config/pausewell/settings.ini"
    LANGUAGE=$language XDG_CONFIG_HOME="$scratch/config" NO_AT_BRIDGE=1 \
        "$scratch/root/usr/bin/pausewell" &
    program_pid=$!
    main=$(wait_for_window '^Pausewell$') || { echo "no main window"; stop_program; exit 1; }
    local icon
    icon=$(xprop -id "$main" _NET_WM_ICON)
    grep -q "Icon (32 x 32)" <<<"$icon" || { echo "no icon"; stop_program; exit 1; }
    # Desktops find the menu entry of a window by this class.
    xprop -id "$main" WM_CLASS | grep -q "\"$window_class\"" ||
        { echo "the window's class is not the menu entry's $window_class"; stop_program; exit 1; }
    # And by the application id the program holds on the session bus, the menu entry's name.
    local owner
    owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$id" \
        2>/dev/null | awk '{print $2}') || true
    [ "$owner" = "$program_pid" ] ||
        { echo "the program does not hold the application id $id"; stop_program; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" 30 $((HEIGHT - 20)) click 1
    wait_for_window "^$about_title\$" >/dev/null ||
        { echo "no About dialog titled $about_title"; stop_program; exit 1; }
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
# "Über" is the German catalog's title of the About dialog.
if about_reports_error de Über; then
    echo "the installed program in German did not find its license"
    exit 1
fi
rm "$scratch/root/usr/lib/pausewell/license.txt"
if ! about_reports_error; then
    echo "a missing license went unnoticed: the check above proves nothing"
    exit 1
fi
# The program saved every setting as it ended, more than the one written above.
saved_names=$(sed -n 's/=.*//p' "$scratch/config/pausewell/settings.ini")
expect "the settings saved at the end" grep -qx WorkLength <<<"$saved_names"
for name in $saved_names; do
    expect "the setting $name in the manual page" grep -qw -- "$name" "$scratch/manual.1"
done

wait "$lintian_pid" ||
    { cat "$scratch/lintian.txt"; echo "lintian finds fault with the package"; exit 1; }
echo "1 passed, 0 failed"
