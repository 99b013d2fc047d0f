#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a subsystem above its own.
# The house runs one way: app -> cells -> bitmap -> output -> core.
#   tools/check_includes.sh [SRC_DIR]   (default: the src/ beside this script)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

rank() {
  case "$1" in
    app) echo 4 ;; cells) echo 3 ;; bitmap) echo 2 ;; output) echo 1 ;; core) echo 0 ;;
    *) echo -1 ;;
  esac
}

status=0
while IFS= read -r file; do
  own=${file#"$src"/}
  own=${own%%/*}
  own_rank=$(rank "$own")
  if [ "$own_rank" -lt 0 ]; then
    echo "$file: folder '$own' has no place in the include order" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    target=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")
    dir=${target%%/*}
    [ "$dir" = "$target" ] && continue  # a header beside the file
    target_rank=$(rank "$dir")
    if [ "$target_rank" -lt 0 ] || [ "$target_rank" -gt "$own_rank" ]; then
      echo "$file:${line%%:*}: $own includes \"$target\", which runs up" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
exit "$status"
