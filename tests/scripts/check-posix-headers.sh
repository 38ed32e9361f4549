#!/usr/bin/env bash
# Fails when a file under src/ outside the operating-system seams includes a
# POSIX-only header: such a file would stop a Windows build. The seams are
# the files below, one per concern; the simulator (sim/) is POSIX by design
# and not looked at.
#
#   bash tests/scripts/check-posix-headers.sh SRC_DIR
set -euo pipefail

src=$1
seams=(
    serial/PortMap.cpp           # port names
    line/SerialTransport.cpp     # the serial line and its device files
    console/ConsoleSettings.cpp  # the settings store
    app/ModOpenFile.cpp          # opening a web address
    cli/Interrupt.cpp            # the command-line tool's stop on Ctrl-C
    files/SystemFile.cpp         # output files written whole to the disk
    line/OwedLedger.cpp          # a device's identity and a private folder
    service/SignalPipe.cpp       # the plant service's SIGTERM and SIGHUP
)
headers='unistd|termios|fcntl|poll|pty|dirent|pwd|grp|dlfcn|pthread|semaphore|spawn|sched|syslog|libgen|strings|glob|fnmatch|netdb|(sys|arpa|netinet)/[a-z_/]+'

cd "$src"
found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)\.h>" --include='*.cpp' --include='*.h' . |
    sed 's|^\./||' || true)
for seam in "${seams[@]}"; do
    found=$(grep -v "^$seam:" <<<"$found" || true)
done

if [ -n "$found" ]; then
    echo "POSIX-only headers outside the operating-system seams (${seams[*]}):"
    echo "$found"
    exit 1
fi
echo "no POSIX-only header outside the seams"
