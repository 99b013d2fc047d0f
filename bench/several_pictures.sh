#!/usr/bin/env bash
# bench/several_pictures.sh QUARVEL [COUNT] [ROUNDS]: COUNT generated 256x256
# 4-bit BMPs converted in one run against one run each under xargs -P on
# every core, paired, ROUNDS times; prints both medians in seconds.
set -eu
bin=$(realpath "$1"); count=${2:-1000}; rounds=${3:-5}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
python3 - "$work" "$count" <<'PY'
import struct, sys, random
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
tiles = [bytes(rng.randrange(256) for _ in range(32)) for _ in range(200)]
for n in range(count):
    w = h = 256
    rows = []
    picks = [rng.randrange(len(tiles)) for _ in range(32 * 32)]
    for y in range(h):
        row = b''.join(tiles[picks[(y // 8) * 32 + cx]][(y % 8) * 4:(y % 8) * 4 + 4] for cx in range(32))
        rows.append(row)
    pixels = b''.join(reversed(rows))
    palette = b''.join(struct.pack('<BBBB', (i * 16) & 255, (i * 40) & 255, (i * 90) & 255, 0) for i in range(16))
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    open(f"{folder}/p{n:04d}.bmp", 'wb').write(header + info + palette + pixels)
PY
ls "$work"/*.bmp > "$work/list.txt"
one=(); many=()
for r in $(seq "$rounds"); do
  rm -rf "$work/o1" "$work/o2"; mkdir "$work/o1" "$work/o2"
  s=$(date +%s.%N); "$bin" -q --depth=4 --layout --palette --output-dir="$work/o1" "@$work/list.txt"; e=$(date +%s.%N)
  one+=("$(echo "$e - $s" | bc)")
  s=$(date +%s.%N)
  xargs -P"$(nproc)" -I{} "$bin" -q --depth=4 --layout --palette --output-dir="$work/o2" {} < "$work/list.txt"
  e=$(date +%s.%N)
  many+=("$(echo "$e - $s" | bc)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "one run: $(median "${one[@]}") s   $count runs under xargs -P$(nproc): $(median "${many[@]}") s"
