#!/usr/bin/env bash
# Fails unless Qt's serial port class and its TCP socket class each appear in
# exactly one file under SRC_DIR: a serial port and a gateway are each
# implemented once, under every front end. QSerialPortInfo (the system's
# list of ports) is another class and does not count.
#
#   bash tests/scripts/check-port-classes.sh SRC_DIR
set -euo pipefail

src=$1
status=0
for class in QSerialPort QTcpSocket; do
    files=$(grep -rlw "$class" --include='*.cpp' --include='*.h' "$src" | sed "s|^$src/||" | sort || true)
    count=$(grep -c . <<<"$files" || true)
    if [ "$count" -ne 1 ]; then
        echo "$class appears in $count files of $src, not one:"
        echo "${files:-  (none)}"
        status=1
    else
        echo "$class: $files"
    fi
done
exit $status
