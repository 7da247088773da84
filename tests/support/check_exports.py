#!/usr/bin/env python3
"""Checks the dynamic symbols of a library (rox517tx, tw517tx) against its
export list: every name of the list is defined, and nothing else is. C++
names are compared demangled, up to their argument list.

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
        elif in_global and line and not line.startswith("extern") and line != "};":
            match = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_:]*)\*?;", line)
            if not match:
                raise SystemExit(f"not a plain name in the export list: {line}")
            names.append(match.group(1))
    return names


def base_name(symbol):
    """The demangled name up to its argument list, without a version."""
    symbol = symbol.split("@")[0]
    return symbol.split("(", 1)[0]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", argv[1]], check=True, capture_output=True,
                         text=True).stdout
    exported = set()
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3:
            exported.add(base_name(fields[2]))
    listed = listed_names(argv[2])
    problems = [f"listed twice: {n}" for n in sorted({n for n in listed if listed.count(n) > 1})]
    problems += [f"exported but not listed: {n}" for n in sorted(exported - set(listed))]
    problems += [f"missing export: {n}" for n in listed if n not in exported]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
