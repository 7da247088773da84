#!/usr/bin/env python3
"""Checks that no file under core/ or client/ includes a Qt header: Qt stays
inside platform/gui. Usage: check_no_qt.py SOURCE_ROOT; prints each offending
include and exits 1 when there is any."""
import os
import re
import sys

FOLDERS = ("core", "client")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
# <QWidget>, <QtCore/QObject>, "qglobal.h", <qpa/...>
QT_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/[^>"]+|q[a-z0-9_]+\.h|qpa/[^>"]+)[>"]')


def main(root):
    problems = []
    for top in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = QT_INCLUDE.match(line)
                        if m:
                            problems.append(f"{os.path.relpath(path, root)}:{number}: includes Qt header {m.group(1)}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
