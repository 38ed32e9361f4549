#!/usr/bin/env bash
# Runs scripts/translations.sh on a small tree of its own: --check passes a
# complete catalogue and fails, naming the text, on one that is new in the
# sources, one left untranslated and one the sources no longer use; the
# update brings a new text in as unfinished and drops an unused one.
#
#   bash tests/scripts/translations-check-test.sh SCRIPT LUPDATE
set -euo pipefail
script=$1
lupdate=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree with the folders the script reads; the window's texts in $1.
tree() {
  rm -rf "$work/repo/src"
  mkdir -p "$work/repo/src/console" "$work/repo/src/app" "$work/repo/src/detect" "$work/repo/src/device" \
    "$work/repo/translations"
  : >"$work/repo/src/device/ValueEncoding.cpp"
  {
    echo '#include <QCoreApplication>'
    echo 'void Texts() {'
    for text in "$@"; do echo "    QCoreApplication::translate(\"Window\", \"$text\");"; done
    echo '}'
  } >"$work/repo/src/console/Window.cpp"
}

# A catalogue of context Window: "source=translation" each, an empty
# translation unfinished.
catalogue() {
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<!DOCTYPE TS>'
    echo '<TS version="2.1" language="en" sourcelanguage="zh_CN">'
    echo '<context>'
    echo '    <name>Window</name>'
    for pair in "$@"; do
      echo '    <message>'
      echo "        <source>${pair%%=*}</source>"
      if [ -n "${pair#*=}" ]; then
        echo "        <translation>${pair#*=}</translation>"
      else
        echo '        <translation type="unfinished"></translation>'
      fi
      echo '    </message>'
    done
    echo '</context>'
    echo '</TS>'
  } >"$work/repo/translations/tk47m-console_en.ts"
}

# expect NAME STATUS TEXT: --check ends with STATUS and, when TEXT is given,
# names it.
expect() {
  local name=$1 expected=$2 text=${3:-} status=0
  cp "$work/repo/translations/tk47m-console_en.ts" "$work/before.ts"
  bash "$script" --check "$lupdate" "$work/repo" >"$work/out" 2>&1 || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $name: exit status $status, not $expected"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$work/out"; then
    echo "FAIL: $name: the report does not name '$text'"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  elif ! cmp -s "$work/before.ts" "$work/repo/translations/tk47m-console_en.ts"; then
    echo "FAIL: $name: --check changed the catalogue"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

tree "打开" "关闭"
catalogue "打开=Open" "关闭=Close"
expect "complete" 0

tree "打开" "关闭" "停止"
expect "a text new in the sources" 1 "unfinished: Window: '停止'"

tree "打开" "关闭"
catalogue "打开=Open" "关闭="
expect "a text not translated" 1 "unfinished: Window: '关闭'"

tree "打开"
catalogue "打开=Open" "关闭=Close"
expect "a text no longer used" 1 "Window: '关闭'"

# The update: the new text comes in unfinished, the unused one goes, the
# translated one stays.
tree "打开" "停止"
catalogue "打开=Open" "关闭=Close"
bash "$script" "$lupdate" "$work/repo" >"$work/out" 2>&1
ts=$work/repo/translations/tk47m-console_en.ts
if grep -qF '<translation>Open</translation>' "$ts" && ! grep -qF '关闭' "$ts" &&
  grep -A1 -F '<source>停止</source>' "$ts" | grep -qF 'type="unfinished"'; then
  echo "ok: update"
else
  echo "FAIL: update"
  sed 's/^/    /' "$ts"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
