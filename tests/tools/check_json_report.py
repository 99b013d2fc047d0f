#!/usr/bin/env python3
"""Reads the JSON a program prints with python's own parser and checks what a
build script would read from it. Usage: check_json_report.py PROGRAM"""

import json
import subprocess
import sys


def main() -> int:
    raw = subprocess.run([sys.argv[1]], check=True, stdout=subprocess.PIPE).stdout
    text = raw.decode("utf-8")  # strict: a byte that is not UTF-8 fails here
    report = json.loads(text)
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{what}: {got!r}, wanted {want!r}")

    expect("version", report["version"], 1)
    expect("keys", list(report), [
        "version", "program", "program_version", "inputs", "outputs", "settings", "cells",
        "layout", "banks", "packing_lower_bound", "warnings", "reduction", "sprites"])
    expect("picture path", report["inputs"][0]["path"], 'forest "1"\\\t\u68ee.png')
    expect("Latin-1 path", report["inputs"][1]["path"], "caf\ufffd.pal")
    expect("output sizes", [o["size"] for o in report["outputs"]], [80, 96])
    expect("flips", report["settings"]["flips"], "both")
    expect("header", report["settings"]["header"], True)
    expect("cells", report["cells"], {"new": 3, "total": 3})
    expect("layout", report["layout"], {"width": 4, "height": 2, "entries": 8})
    expect("bank colours", [b["colours"] for b in report["banks"]], [[0, 31, 32767], [992]])
    for bank in report["banks"]:
        # Each "#rrggbb" is its 15-bit colour widened: c5 << 3 | c5 >> 2.
        expect("rgb count", len(bank["rgb"]), len(bank["colours"]))
        for value, rgb in zip(bank["colours"], bank["rgb"]):
            parts = [(value >> shift) & 31 for shift in (0, 5, 10)]
            expect("rgb", rgb, "#" + "".join(f"{(c << 3) | (c >> 2):02x}" for c in parts))
    expect("bound", report["packing_lower_bound"], 2)
    expect("warning id", report["warnings"][0]["id"], "IndexPast1023")
    expect("no line break", report["warnings"][0]["text"].endswith("(max=1030)"), True)
    reduction = report["reduction"]
    expect("reduced", reduction["reduced"], True)
    expect("psnr", reduction["psnr"], 33.1234)
    expect("mean error", reduction["mean_error"], 4.5)
    expect("worst cell", reduction["worst_cell"], {"x": 8, "y": 16, "error": 20.25})
    sprites = report["sprites"]
    expect("frame", [sprites[k] for k in ("frame_width", "frame_height", "pivot_x", "pivot_y")],
           [16, 8, 8, 4])
    expect("lists", sprites["lists"], 2)
    expect("frame lists", [f["list"] for f in sprites["frames"]], [0, 1, 0])
    first = sprites["frames"][0]["objects"][0]
    expect("object keys", list(first),
           ["x", "y", "shape", "size", "tile", "bank", "hflip", "vflip"])
    expect("object", [first[k] for k in ("x", "y", "shape", "size", "tile", "bank")],
           [-8, -4, 1, 0, 2, 1])
    expect("flips", [(f["objects"][0]["hflip"], f["objects"][0]["vflip"])
                     for f in sprites["frames"]], [(False, False), (True, False), (False, False)])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
