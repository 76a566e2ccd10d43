#!/bin/bash
# The include check on small trees: each case adds one include to a clean tree and expects the check
# to pass or to fail, so an include the compiler resolves another way cannot slip past it.
set -uo pipefail
check="$1/scripts/check-includes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# case NAME EXPECTED(pass|fail) FILE LINE: a tree of four rooms, FILE given LINE.
case_() {
  local name=$1 expected=$2 file=$3 line=$4 tree="$work/$1"
  mkdir -p "$tree/src/platform" "$tree/src/engine/base" "$tree/src/engine/scan" "$tree/src/ui/dialogs" \
    "$tree/src/ui/widgets" "$tree/tests/support"
  for f in platform/P.h engine/base/B.h engine/scan/S.h ui/MainUnit.h ui/dialogs/D.h ui/widgets/W.h; do
    echo '#pragma once' > "$tree/src/$f"
  done
  echo '#pragma once' > "$tree/tests/support/Double.h"
  mkdir -p "$(dirname "$tree/src/$file")"
  printf '%s\n' "$line" >> "$tree/src/$file"
  local got=pass
  bash "$check" "$tree" > "$tree/out" 2>&1 || got=fail
  if [ "$got" != "$expected" ]; then
    echo "$name: expected $expected, got $got"; cat "$tree/out"
    failed=1
  fi
}

case_ down-by-root pass engine/scan/S.h '#include "engine/base/B.h"'
case_ down-beside pass engine/scan/S.h '#include "../base/B.h"'
case_ system-header pass engine/base/B.h '#include <string>'
case_ up-by-root fail engine/base/B.h '#include "engine/scan/S.h"'
case_ up-beside fail engine/base/B.h '#include "../scan/S.h"'
case_ up-angled fail engine/base/B.h '#include <ui/MainUnit.h>'
case_ up-spaced fail platform/P.h '  #  include "engine/base/B.h"'
case_ widgets-to-window fail ui/widgets/W.h '#include "../MainUnit.h"'
case_ dialogs-to-window fail ui/dialogs/D.h '#include "ui/MainUnit.h"'
case_ outside-src fail ui/widgets/W.h '#include "../../../tests/support/Double.h"'
case_ no-room fail engine/Loose.h '#include "engine/base/B.h"'
case_ qt-in-engine fail engine/base/B.h '#include <QWidget>'
case_ qt-module-in-engine fail engine/scan/S.cpp '#include <QtCore/QString>'
case_ qt-lowercase-in-engine fail engine/scan/S.h '#include <qglobal.h>'
case_ qt-quoted-in-engine fail engine/base/B.h '#include "QString"'
case_ qt-in-platform-header fail platform/P.h '#include <QString>'
case_ qt-in-platform-source pass platform/P.cpp '#include <QDBusConnection>'
case_ qt-in-window pass ui/widgets/W.h '#include <QWidget>'
exit $failed
