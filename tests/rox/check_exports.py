#!/usr/bin/env python3
"""Checks the dynamic symbols of rox517tx against its export list: every name
of the list is defined, and nothing else is.

Usage: check_exports.py LIBRARY MAPFILE"""
import re
import subprocess
import sys


def listed_names(map_path):
    names = []
    in_global = False
    for raw in open(map_path, encoding="utf-8"):
        line = raw.split("#", 1)[0].strip()
        if line == "global:":
            in_global = True
        elif line == "local:":
            in_global = False
        elif in_global and line:
            match = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*);", line)
            if not match:
                raise SystemExit(f"not a plain name in the export list: {line}")
            names.append(match.group(1))
    return names


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    out = subprocess.run(["nm", "-D", "--defined-only", argv[1]], check=True, capture_output=True, text=True).stdout
    exported = {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}
    listed = listed_names(argv[2])
    problems = [f"listed twice: {n}" for n in sorted({n for n in listed if listed.count(n) > 1})]
    problems += [f"exported but not listed: {n}" for n in sorted(exported - set(listed))]
    problems += [f"missing export: {n}" for n in listed if n not in exported]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
