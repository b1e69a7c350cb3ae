#!/usr/bin/env bash
# The set-up scripts wait for a package manager that holds its lock (as a desktop's automatic
# updates do) instead of failing at once. Needs root, as the scripts' installs do.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

[ "$(id -u)" -eq 0 ] || { echo "needs root to take the package manager's lock" >&2; exit 1; }
lock=/var/lib/dpkg/lock-frontend
hold_seconds=3

# dpkg's lock is a POSIX record lock (fcntl), which flock(1) does not see.
coproc holder {
    exec /usr/bin/python3 -c '
import fcntl, sys, time
lock = open(sys.argv[1], "w")
fcntl.lockf(lock, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(float(sys.argv[2]))
' "$lock" "$hold_seconds"
}
holder_pid=$holder_PID
read -r state <&"${holder[0]}"
[ "$state" = held ] || { echo "could not take the lock for the test" >&2; exit 1; }

start=$(date +%s%N)
# An installed package: apt takes the lock, finds nothing to do and ends.
if ! output=$(apt_get install -y -qq --no-install-recommends dpkg 2>&1); then
    echo "apt-get failed while the lock was held: $output" >&2
    exit 1
fi
waited_ms=$((($(date +%s%N) - start) / 1000000))
wait "$holder_pid" 2>/dev/null || true
if [ "$waited_ms" -lt $((hold_seconds * 1000 - 1000)) ]; then
    echo "apt-get ended after $waited_ms ms, before the lock was let go" >&2
    exit 1
fi
echo "waited $waited_ms ms for the lock, then installed"
