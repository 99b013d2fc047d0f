#!/usr/bin/env python3
"""Reads quarvel's JSON report as a build script would: runs the program on a
picture in a scratch folder, then checks the report against the files it
wrote. Usage: read_run_report.py QUARVEL PICTURE.png"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def main() -> int:
    quarvel, picture = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{what}: {got!r}, wanted {want!r}")

    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(picture, os.path.join(folder, "level.png"))
        run = [quarvel, "-q", "level.png", "--layout", "--palette", "--depth=4"]
        subprocess.run(run + ["--json=level.json"], cwd=folder, check=True)
        with open(os.path.join(folder, "level.json"), encoding="utf-8") as f:
            report = json.load(f)
        written = {o["role"]: o for o in report["outputs"]}
        expect("roles", sorted(written), ["cells", "layout", "palette"])
        for output in report["outputs"]:
            size = os.path.getsize(os.path.join(folder, output["path"]))
            expect(output["role"] + " size", output["size"], size)
        expect("inputs", report["inputs"], [{"role": "picture", "path": "level.png"}])
        with open(os.path.join(folder, written["palette"]["path"]), "rb") as f:
            pal = f.read()
        colours = [c for bank in report["banks"] for c in bank["colours"]]
        expect("colours", colours, list(struct.unpack(f"<{len(pal) // 2}H", pal)))
        expect("cells", report["cells"]["total"] * 32, written["cells"]["size"])
        if not isinstance(report["packing_lower_bound"], int):
            failures.append("packing_lower_bound is no number")

        # A sprite run's objects, against the object table it wrote.
        subprocess.run([quarvel, "-q", "level.png", "--sprites=8x8", "--objects=level.obj",
                        "--depth=4", "--json=sprites.json"], cwd=folder, check=True)
        with open(os.path.join(folder, "sprites.json"), encoding="utf-8") as f:
            sprite_run = json.load(f)
        sprites = sprite_run["sprites"]
        with open(os.path.join(folder, "level.obj"), "rb") as f:
            table = f.read()
        frames = struct.unpack_from("<H", table)[0]
        expect("frames", len(sprites["frames"]), frames)
        for number, frame in enumerate(sprites["frames"]):
            at = struct.unpack_from("<I", table, 4 + 4 * number)[0]
            count = struct.unpack_from("<H", table, at)[0]
            read = []
            for i in range(count):
                x, y, attr2, high0, high1 = struct.unpack_from("<hhHBB", table, at + 4 + 8 * i)
                read.append({"x": x, "y": y, "shape": high0 >> 6, "size": high1 >> 6,
                             "tile": attr2 & 0x3FF, "bank": attr2 >> 12,
                             "hflip": bool(high1 & 0x10), "vflip": bool(high1 & 0x20)})
            expect(f"frame {number}", frame["objects"], read)
        expect("no reduction asked", sprite_run["reduction"], None)

        quantized = subprocess.run(run + ["--quantize", "--json=-"], cwd=folder, check=True,
                                   stdout=subprocess.PIPE).stdout
        reduction = json.loads(quantized.decode("utf-8"))["reduction"]
        expect("reduction keys", sorted(reduction), ["mean_error", "psnr", "reduced", "worst_cell"])

        # A dry run reports on standard output and makes no file.
        before = sorted(os.listdir(folder))
        dry = subprocess.run(run + ["--dry-run", "--json=-", "--layout=other.lay"], cwd=folder,
                             check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        paths = [o["path"] for o in json.loads(dry.stdout.decode("utf-8"))["outputs"]]
        expect("dry run outputs", paths, ["other.lay", "level.cel", "level.pal"])
        expect("files after the dry run", sorted(os.listdir(folder)), before)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
