# Shared by scripts/run and scripts/test: installs the Debian packages the build and the tests
# need (those missing only) and builds into build/.
set -euo pipefail

PROJECT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PAUSEWELL_BUILD_DIR:-$PROJECT_DIR/build}"

# Build and run time (gettext compiles the catalogs of the program's texts; the toolkit's own
# catalogs translate its texts).
PACKAGES=(build-essential cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libx11-dev libxext-dev
          libxi-dev libx11-xcb-dev libxcb-sync-dev libdbusmenu-glib-dev libwayland-dev
          wayland-protocols plasma-wayland-protocols librust-wayland-protocols-dev gettext
          wx3.2-i18n)
# Tests: a virtual X server with synthetic input, a private D-Bus, notification-area hosts (XEmbed,
# and a StatusNotifierItem watcher with its host), window managers (openbox, and GNOME's mutter),
# a headless Wayland compositor with XWayland, a compositing manager, clang for fuzzing, the
# checkers of the Debian package, its software-centre metadata, desktop entries and manual page,
# and screen lockers on an X server with the dummy video driver (they do not run on the virtual
# one). Real Wayland compositors whose idle and output power protocols the tests use (sway, with
# wtype for keyboard input it counts, xhost to let the tests into its XWayland, and waybar, whose
# tray hosts StatusNotifierItems; KWin; mutter, whose remote desktop gives input it counts). Two
# notification services as a desktop has them: dunst, which the tests start (with the icon theme
# its configuration names), and xfce4-notifyd, which no test starts and the tests' buses must
# never start on their own. The windows in other languages: the locales' sources, from which the
# tests make locales of their own, and a Japanese font. The desktops' do-not-disturb as they keep
# it: XFCE's settings store and GNOME's settings, and GTK for Python for a full-screen window of
# the tests' own. The desktops' fonts (GNOME's Cantarell, KDE's Noto Sans), the accessibility bus
# with its registry, and the Orca screen reader with the Python bindings through which the tests
# read the accessible tree.
TEST_PACKAGES=(googletest libgtest-dev libxtst-dev xvfb xauth dbus dbus-x11 x11-utils xdotool
               trayer openbox mutter python3 python3-dbus python3-gi dpkg-dev file
               libxres-dev weston xwayland picom clang dunst adwaita-icon-theme xfce4-notifyd
               lintian appstream desktop-file-utils man-db
               xserver-xorg-core xserver-xorg-video-dummy gnome-screensaver mate-screensaver
               sway wtype x11-xserver-utils waybar kwin-wayland
               haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
               locales fonts-ipafont-gothic xfconf gsettings-desktop-schemas gir1.2-gtk-3.0
               fonts-cantarell fonts-noto-core fonts-dejavu-core at-spi2-core orca python3-pyatspi)

# The Windows build and its tests: MinGW-w64, zlib for Windows, the tools that fetch and unpack
# the toolkit's source package, NSIS for the setup program, and Wine with a virtual X server;
# gettext and the toolkit's catalogs for the translations that go beside the program.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev dpkg-dev make
                  googletest nsis wine wine64 xvfb xauth trayer gettext wx3.2-i18n)

install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get as root, waiting up to ten minutes for another package manager to let go of its locks
# (a fresh desktop runs its automatic updates) instead of failing at once.
APT_LOCK_TIMEOUT_SECONDS="${APT_LOCK_TIMEOUT_SECONDS:-600}"
apt_get() {
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get \
        -o DPkg::Lock::Timeout="$APT_LOCK_TIMEOUT_SECONDS" "$@"
}

build() {
    cmake -S "$PROJECT_DIR" -B "$BUILD_DIR" "$@"
    cmake --build "$BUILD_DIR" -j "$(nproc)"
}
