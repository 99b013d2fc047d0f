#!/usr/bin/env bash
# The include check passes a tree whose includes run down and fails one with a
# single include that runs up, naming the file and the line.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/app" "$tree/src/cells" "$tree/src/bitmap" "$tree/src/output" "$tree/src/core"
printf '#include "cells/a.h"\n#include "core/b.h"\n#include <vector>\n' >"$tree/src/app/run.cpp"
printf '#include "bitmap/c.h"\n#include "a.h"\n' >"$tree/src/cells/a.cpp"
printf '#include "output/d.h"\n' >"$tree/src/bitmap/c.cpp"
printf '#include "core/b.h"\n' >"$tree/src/output/d.cpp"
printf '#pragma once\n' >"$tree/src/core/b.h"
"$check" "$tree/src" || { echo "a tree that runs down was refused"; exit 1; }

printf '#pragma once\n  #include "app/records.h"\n' >"$tree/src/output/d.h"
if out=$("$check" "$tree/src" 2>&1); then
  echo "an include that runs up was accepted"
  exit 1
fi
grep -q 'output/d.h:2: output includes "app/records.h"' <<<"$out" || { echo "unexpected report: $out"; exit 1; }
echo "ok"
