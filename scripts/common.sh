# Shared by scripts/run and scripts/test: installs the Debian packages the build and the tests
# need (those missing only) and builds into build/.
set -euo pipefail

PROJECT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PAUSEWELL_BUILD_DIR:-$PROJECT_DIR/build}"

# Build and run time.
PACKAGES=(build-essential cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libx11-dev libxext-dev
          libxi-dev libx11-xcb-dev libxcb-sync-dev)
# Tests: a virtual X server with synthetic input, a private D-Bus, a notification-area host,
# a window manager, a headless Wayland compositor with XWayland, and clang for fuzzing.
TEST_PACKAGES=(googletest libgtest-dev libxtst-dev xvfb xauth dbus dbus-x11 x11-utils xdotool
               trayer openbox python3 python3-dbus python3-gi dpkg-dev file
               libxres-dev weston xwayland clang)

# The Windows build and its tests: MinGW-w64, zlib for Windows, the tools that fetch and unpack
# the toolkit's source package, NSIS for the setup program, and Wine with a virtual X server.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev dpkg-dev make
                  googletest nsis wine wine64 xvfb xauth trayer)

install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

build() {
    cmake -S "$PROJECT_DIR" -B "$BUILD_DIR" "$@"
    cmake --build "$BUILD_DIR" -j "$(nproc)"
}
