#!/usr/bin/env bash
# ctest's entry to responder_test.py: the responder needs Debian's pymodbus,
# which exists for /usr/bin/python3 alone (not for a python found on PATH).
# Exit 77 is ctest's "skipped" for this test.
set -euo pipefail
if [[ ! -x /usr/bin/python3 ]]; then
    echo "skipped: /usr/bin/python3 is missing (bash scripts/install-deps.sh --with-tests)"
    exit 77
fi
here=.
[[ ${BASH_SOURCE[0]} == */* ]] && here=${BASH_SOURCE[0]%/*}
exec /usr/bin/python3 "$here/responder_test.py" "$@"
