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
