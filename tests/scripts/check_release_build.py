#!/usr/bin/env python3
"""Checks that scripts/build-release configures a fresh tree as the fast test
build does (clang, unity units, precompiled headers) at the Release
optimisation. Usage: check_release_build.py SOURCE_ROOT; configures a scratch
folder only (nothing is compiled) and exits 1 on the first difference."""
import os
import re
import subprocess
import sys
import tempfile

# What a fresh release tree must hold: cache entry -> pattern of its value.
WANTED = {
    "CMAKE_BUILD_TYPE": r"Release",
    "CMAKE_CXX_COMPILER": r".*clang\+\+(-[0-9]+)?",
    "CMAKE_C_COMPILER": r".*clang(-[0-9]+)?",
    "TW_UNITY_BUILD": r"ON",
    "TW_PRECOMPILE": r"ON",
    "TW_TESTS": r"OFF",
}


def cache_entries(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                entries[m.group(1)] = m.group(2)
    return entries


def main(root):
    with tempfile.TemporaryDirectory(prefix="tw-release-") as scratch:
        build = os.path.join(scratch, "release")
        env = dict(os.environ, TW_RELEASE_BUILD=build)
        run = subprocess.run([os.path.join(root, "scripts", "build-release"), "--configure-only"], env=env,
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"scripts/build-release failed:\n{run.stdout}{run.stderr}")
            return 1
        entries = cache_entries(os.path.join(build, "CMakeCache.txt"))
        problems = []
        for key, pattern in WANTED.items():
            value = entries.get(key)
            if value is None or not re.fullmatch(pattern, value):
                problems.append(f"{key} is {value!r}, wanted {pattern}")
        # The Release optimisation stays what CMake gives Release builds.
        if "-O3" not in entries.get("CMAKE_CXX_FLAGS_RELEASE", ""):
            problems.append(f"CMAKE_CXX_FLAGS_RELEASE is {entries.get('CMAKE_CXX_FLAGS_RELEASE')!r}, wanted -O3")
        for p in problems:
            print(p)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
