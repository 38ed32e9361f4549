#!/usr/bin/env bash
# The console windows' English catalogue, translations/tk47m-console_en.ts,
# against the sources whose texts it translates (the Chinese texts are the
# source texts).
#
#   bash scripts/translations.sh [LUPDATE [REPO_DIR]]          update the .ts file: new
#       texts come in unfinished, texts no longer used are dropped; then
#       translate the unfinished ones (Qt Linguist, or by hand) and build
#   bash scripts/translations.sh --check [LUPDATE [REPO_DIR]]  change nothing; fail,
#       naming them, on any text that is unfinished (new or untranslated) or
#       obsolete (no longer in the sources)
#
# LUPDATE defaults to Qt 6's lupdate (qt6-l10n-tools), REPO_DIR to this
# project.
set -euo pipefail
check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
lupdate=${1:-/usr/lib/qt6/bin/lupdate}
cd "${2:-$(dirname "$0")/..}"
catalogue=translations/tk47m-console_en.ts
# Every text of the windows: the main window, its panels and the advanced
# windows, the splash and detection, and the channel error text of the
# value encodings. Line numbers stay out of the file, so that it changes
# only when a text does.
sources=(src/console src/app src/detect src/device/ValueEncoding.cpp)
options=(-I src -locations none -no-ui-lines -source-language zh_CN -target-language en -silent)

if ! $check; then
  "$lupdate" "${sources[@]}" "${options[@]}" -no-obsolete -ts "$catalogue"
  unfinished=$(grep -c 'type="unfinished"' "$catalogue" || true)
  echo "$catalogue: $unfinished unfinished"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$catalogue" "$work/catalogue.ts"
"$lupdate" "${sources[@]}" "${options[@]}" -ts "$work/catalogue.ts"
# One line per message that is not finished, with its source text.
report=$(python3 - "$work/catalogue.ts" <<'PY'
import sys
import xml.etree.ElementTree as ET
for context in ET.parse(sys.argv[1]).getroot().iter('context'):
    name = context.findtext('name')
    for message in context.iter('message'):
        kind = message.find('translation').get('type')
        if kind in ('unfinished', 'obsolete', 'vanished'):
            print(f'{kind}: {name}: {message.findtext("source")!r}')
PY
)
if [ -n "$report" ]; then
  echo "$report"
  echo "$catalogue is not complete: run bash scripts/translations.sh and translate what is unfinished"
  exit 1
fi
echo "$catalogue: every text translated, none obsolete"
