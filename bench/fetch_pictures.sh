#!/bin/sh
# Fetches the truecolour pictures bench_reduction reads: photographs from
# scikit-image's data and painted game art from freedroid's data, both Debian
# packages, extracted into the folder given. Nothing here is committed.
#   bench/fetch_pictures.sh DIR
set -eu
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download python3-skimage freedroid-data
for deb in *.deb; do dpkg -x "$deb" tree; done
sk=tree/usr/lib/python3/dist-packages/skimage/data
fd=tree/usr/share/games/freedroid/graphics
for name in astronaut chelsea coffee color ihc logo motorcycle_left; do
  cp "$sk/$name.png" "$out/skimage_$name.png"
done
for name in lanzz_theme/to_elem lanzz_theme/map_blocks lanzz_theme/blast lanzz_theme/bullet \
            classic_theme/map_blocks progress_meter; do
  cp "$fd/$name.png" "$out/freedroid_$(echo "$name" | tr / _).png"
done
ls "$out"
