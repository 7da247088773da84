#!/usr/bin/env python3
"""Checks that every #include "..." in platform/, rox/, core/, trace/, daemons/
and client/ points to the including file's own folder or to a folder below it.
Their tests (tests/platform/..., tests/rox/..., tests/core/..., tests/trace/...,
tests/daemons/..., tests/client/...) stand where the folder they test stands;
code outside tests/ never includes a test file.

Usage: check_include_layers.py SOURCE_ROOT
       check_include_layers.py --self-test

Prints one line per offending include (file, line, include, why) and exits 1
when there is any; exits 0 when every edge runs downward.
"""
import os
import re
import sys
import tempfile

# Bottom up. Folders of one rank are siblings: they do not include each other.
LAYERS = [
    ("platform/tools", 0),
    ("platform/osl", 1),
    ("platform/db", 1),
    ("platform/os2", 2),
    ("rox", 3),
    ("platform/binding", 4),
    ("platform/objmodel", 5),
    ("platform/mail", 5),
    # The internet mail library stand-in: documents of the messaging system.
    ("platform/inet", 5),
    # The binding's remote half rides on the runtime's wire: above both.
    ("rox/binding", 5),
    ("core/values", 6),
    ("core/items", 7),
    ("core/remote", 7),
    ("core/dataview", 8),
    ("core/vcal", 9),
    # The trace library stands on platform/ only; daemons/ (whose manager
    # layer includes only platform/ too) may trace.
    ("trace", 10),
    ("core/protocols", 10),
    ("daemons", 11),
    # The client's layers: option records first, the form engine above them.
    ("client/options", 11),
    ("client/forms", 12),
    # The session runs form dialogs and serves the forms' hooks: above both.
    ("client/session", 13),
    # Command dispatch, frames and the frame set stand on the session.
    ("client/frame", 14),
    # The list browsers stand on the frames.
    ("client/browsers", 15),
    # The calendar views stand on the browsers.
    ("client/views", 16),
    # The day grid and view stand on the views' shared part.
    ("client/views/day", 16.5),
    # The month view stands on the views' shared part, beside the day view.
    ("client/views/month", 16.5),
    # The combined view holds the event view, the small calendar and the
    # browsers: above the views beside it.
    ("client/views/combined", 16.7),
    # The objects macros reach: above every frame, browser and view layer.
    ("client/scripting", 21),
    # Reminders raise windows, sounds and mails over the frames; the mail
    # receiver imports through the schedule manager: above scripting.
    ("client/reminders", 21.5),
    # The library's start, loader entry and exported entry points: the top.
    ("client/library", 22),
    # The desktop stand-in program hosts the library.
    ("tidewell", 23),
    # The administration program draws: above the daemon support, on the GUI.
    ("daemons/qdadmin", 12),
    # Setup installs the daemons: above the daemon support, on the GUI.
    ("setup", 12),
    # The item forms stand on the frames and the views below them.
    ("client/itemforms", 17),
    # The option-set and filter dialogs stand on the item forms.
    ("client/dialogs", 18),
    # The explorer's property dialogs stand on the option-set dialogs.
    ("client/explorer", 19),
]
# Folders outside the order: what each may include besides itself. Nothing
# may include them.
# platform/rc is the resource compiler, a build tool on the tools layer.
# platform/gui is the GUI stand-in on the tools and OS layers; the core
# never draws, so only the client's folders include the GUI.
OUTSIDE = {
    "platform/rc": ["platform/tools"],
    "platform/gui": ["platform/tools", "platform/osl"],
    # The desktop's dispatch interfaces: binding interfaces beside the GUI.
    "platform/gui/desktop": ["platform/tools", "platform/osl", "platform/binding", "platform/gui"],
}
# Folders outside the order that folders under a prefix may include anyway.
INCLUDED_BY = {
    # client/ covers every client layer that draws (forms, session, ...).
    "platform/gui": ("client/", "daemons/qdadmin", "setup", "tidewell"),
    "platform/gui/desktop": ("client/", "tidewell"),
}
# Helpers every test folder may use; they stand on the tools layer only.
TEST_SUPPORT = "tests/support"
SCANNED = ("platform", "rox", "core", "trace", "daemons", "client", "setup", "tidewell", "tests/platform", "tests/rox",
           "tests/core", "tests/trace", "tests/daemons", "tests/client", "tests/setup", "tests/tidewell", TEST_SUPPORT)
TESTS = "tests/"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

RANK = dict(LAYERS)
_NAMES = list(RANK) + list(OUTSIDE)
FOLDERS = sorted(_NAMES + [TESTS + name for name in _NAMES] + [TEST_SUPPORT], key=len, reverse=True)


def folder_of(path):
    """The layer folder holding path (relative, with '/'), or None."""
    for folder in FOLDERS:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def tested(folder):
    """The folder a test folder tests; a source folder itself."""
    return folder[len(TESTS):] if folder.startswith(TESTS) else folder


def allowed(source, target):
    if target.startswith(TESTS) and not source.startswith(TESTS):
        return False
    if source == TEST_SUPPORT:
        return target in (TEST_SUPPORT, "platform/tools")
    if target == TEST_SUPPORT:
        return True
    # Tests of the client compile the menus and tool boxes they load with
    # the resource compiler's reader, which stands on the tools layer only.
    if target == "platform/rc" and source.startswith(TESTS + "client/"):
        return True
    source, target = tested(source), tested(target)
    if source == target:
        return True
    if source in OUTSIDE:
        return target in OUTSIDE[source]
    if target in OUTSIDE:
        return source.startswith(INCLUDED_BY.get(target, ())) if source in RANK else False
    return RANK[target] < RANK[source]


def resolve(root, including, name):
    """The included file relative to root: from the root, else beside the includer."""
    for base in ("", os.path.dirname(including)):
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(root):
    problems = []
    for top in SCANNED:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, filename), root).replace(os.sep, "/")
                source = folder_of(path)
                if source is None:
                    problems.append(f"{path}: the file is in no layer folder")
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        name = m.group(1)
                        target_path = resolve(root, path, name)
                        if target_path is None:
                            problems.append(f'{path}:{number}: #include "{name}": no such file in the tree')
                            continue
                        target = folder_of(target_path)
                        if target is None:
                            problems.append(f'{path}:{number}: #include "{name}": outside every layer folder')
                        elif not allowed(source, target):
                            same = RANK.get(tested(source)) == RANK.get(tested(target))
                            kind = "sibling" if same else "upward"
                            problems.append(f'{path}:{number}: #include "{name}": {kind} edge {source} -> {target}')
    return problems


def self_test():
    # (file, include, whether the tree passes)
    cases = [
        ("core/dataview/A.cpp", "core/values/B.h", True),
        ("core/values/A.cpp", "core/values/B.h", True),
        ("core/values/A.cpp", "B.h", True),
        ("platform/rc/A.cpp", "platform/tools/B.h", True),
        ("core/values/A.cpp", "core/items/B.h", False),
        ("core/items/A.cpp", "core/remote/B.h", False),
        ("platform/tools/A.cpp", "platform/osl/B.h", False),
        ("daemons/x/A.cpp", "platform/rc/B.h", False),
        ("platform/rc/A.cpp", "platform/osl/B.h", False),
        ("rox/A.cpp", "platform/osl/B.h", True),
        ("rox/A.cpp", "platform/binding/B.h", False),
        ("platform/binding/A.cpp", "rox/B.h", True),
        ("tests/rox/A_test.cpp", "rox/B.h", True),
        ("core/values/A.cpp", "core/values/Missing.h", False),
        ("core/newfolder/A.cpp", "core/values/B.h", False),
        ("core/vcal/A.cpp", "core/dataview/B.h", True),
        ("core/vcal/A.cpp", "platform/db/B.h", True),
        ("platform/db/A.cpp", "platform/osl/B.h", False),
        ("platform/db/A.cpp", "core/values/B.h", False),
        ("core/dataview/A.cpp", "core/vcal/B.h", False),
        ("tests/core/dataview/A_test.cpp", "tests/core/values/B.h", True),
        ("tests/core/items/A_test.cpp", "core/items/B.h", True),
        ("tests/core/items/A_test.cpp", "core/dataview/B.h", False),
        ("tests/core/values/A_test.cpp", "tests/core/remote/B.h", False),
        ("core/values/A.cpp", "tests/core/values/B.h", False),
        ("tests/core/items/A_test.cpp", "tests/support/B.h", True),
        ("tests/support/A.h", "platform/tools/B.h", True),
        ("tests/support/A.h", "core/values/B.h", False),
        ("core/values/A.cpp", "tests/support/B.h", False),
        ("platform/gui/A.cpp", "platform/osl/B.h", True),
        ("platform/gui/A.cpp", "platform/tools/B.h", True),
        ("platform/gui/A.cpp", "platform/binding/B.h", False),
        ("core/dataview/A.cpp", "platform/gui/B.h", False),
        ("tests/platform/gui/A_test.cpp", "platform/gui/B.h", True),
        ("client/forms/A.cpp", "platform/gui/B.h", True),
        ("tests/client/forms/A_test.cpp", "platform/gui/B.h", True),
        ("client/forms/A.cpp", "core/values/B.h", True),
        ("client/forms/A.cpp", "platform/rc/B.h", False),
        ("core/values/A.cpp", "client/forms/B.h", False),
        ("daemons/x/A.cpp", "client/forms/B.h", False),
        ("platform/gui/A.cpp", "client/forms/B.h", False),
        ("rox/binding/A.cpp", "rox/B.h", True),
        ("rox/binding/A.cpp", "platform/binding/B.h", True),
        ("platform/binding/A.cpp", "rox/binding/B.h", False),
        ("rox/A.cpp", "rox/binding/B.h", False),
        ("core/remote/A.cpp", "rox/binding/B.h", True),
        ("trace/A.cpp", "platform/os2/B.h", True),
        ("trace/A.cpp", "daemons/manager/B.h", False),
        ("daemons/qdaemon/A.cpp", "trace/B.h", True),
        ("platform/mail/A.cpp", "platform/binding/B.h", True),
        ("platform/mail/A.cpp", "platform/objmodel/B.h", False),
        ("core/values/A.cpp", "platform/mail/B.h", True),
        ("core/protocols/A.cpp", "core/vcal/B.h", True),
        ("core/vcal/A.cpp", "core/protocols/B.h", False),
        ("core/protocols/A.cpp", "daemons/B.h", False),
        ("daemons/x/A.cpp", "core/protocols/B.h", True),
        ("client/options/A.cpp", "core/dataview/B.h", True),
        ("client/options/A.cpp", "core/remote/B.h", True),
        ("client/options/A.cpp", "client/forms/B.h", False),
        ("client/options/A.cpp", "daemons/B.h", False),
        # The print context reads the GUI layer's shared printer.
        ("client/options/A.cpp", "platform/gui/B.h", True),
        ("tests/client/options/A_test.cpp", "platform/gui/B.h", True),
        ("daemons/x/A.cpp", "client/options/B.h", False),
        ("client/forms/A.cpp", "client/options/B.h", True),
        ("tests/client/options/A_test.cpp", "client/options/B.h", True),
        ("tests/client/options/A_test.cpp", "tests/client/forms/B.h", False),
        ("daemons/qdadmin/A.cpp", "platform/gui/B.h", True),
        ("tests/daemons/qdadmin/A_test.cpp", "platform/gui/B.h", True),
        ("daemons/qdadmin/A.cpp", "daemons/skeleton/B.h", True),
        ("daemons/prpctl/A.cpp", "platform/gui/B.h", False),
        ("daemons/skeleton/A.cpp", "daemons/qdadmin/B.h", False),
        ("client/forms/A.cpp", "daemons/qdadmin/B.h", False),
        ("client/session/A.cpp", "client/forms/B.h", True),
        ("client/session/A.cpp", "client/options/B.h", True),
        ("client/session/A.cpp", "platform/gui/B.h", True),
        ("client/session/A.cpp", "platform/os2/B.h", True),
        ("tests/client/session/A_test.cpp", "platform/gui/B.h", True),
        ("tests/client/session/A_test.cpp", "client/session/B.h", True),
        ("client/forms/A.cpp", "client/session/B.h", False),
        ("client/options/A.cpp", "client/session/B.h", False),
        ("daemons/qdadmin/A.cpp", "client/session/B.h", False),
        ("platform/gui/A.cpp", "client/session/B.h", False),
        ("setup/A.cpp", "daemons/manager/B.h", True),
        ("setup/A.cpp", "platform/gui/B.h", True),
        ("tests/setup/A_test.cpp", "platform/gui/B.h", True),
        ("tests/setup/A_test.cpp", "tests/daemons/B.h", True),
        ("setup/A.cpp", "daemons/qdadmin/B.h", False),
        ("daemons/x/A.cpp", "setup/B.h", False),
        ("platform/gui/A.cpp", "setup/B.h", False),
    ]
    failed = 0
    for source, include, ok in cases:
        with tempfile.TemporaryDirectory() as root:
            folder = os.path.dirname(source)
            target = include if "/" in include else f"{folder}/{include}"
            for path, text in ((target, ""), (source, f'#include "{include}"\n')):
                if path.endswith("Missing.h") and text == "":
                    continue
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            problems = check(root)
            if (not problems) != ok:
                failed += 1
                print(f"self-test: {source} including {include}: expected {'pass' if ok else 'failure'}, got {problems}")
    return 1 if failed else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
