#!/usr/bin/env python3
"""Checks that every class of the core is found by its name: a class or
struct defined at file level in a core header lives in the header named after
it. Records and interfaces kept beside the class they serve are listed in
KEPT_BESIDE with the header that holds them. Exits 1 naming each breach."""
import os
import re
import sys

CORE = "core"
DEFINITION = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+((?:Tw|X)\w+)\b[^;]*$")

# Small records, hook interfaces and flag families that belong to one class
# and have no behaviour of their own, with the header of that class.
KEPT_BESIDE = {
    "TwListReferenceForm": "core/values/TwSequenceType.h",
    "TwObjectReferenceForm": "core/values/TwObjectClass.h",
    "TwObjectWrapperLink": "core/values/TwObject.h",
    "TwValueListWrapperLink": "core/values/TwValueList.h",
    "TwStructProperty": "core/values/TwStructClass.h",
    "TwPasswordHashCost": "core/items/TwResource.h",
    "TwTimeZoneRule": "core/items/TwTimeZoneRuleImporter.h",
    "TwPropertyParam": "core/values/TwPropertyLineParser.h",
    "TwPropertyLineHandler": "core/values/TwPropertyLineParser.h",
    "TwTextImportScope": "core/dataview/TwObjectTextReader.h",
    "TwUserDirectoryScope": "core/items/TwUserDirectory.h",
    "TwOwnerView": "core/dataview/TwRequest.h",
    "TwRequestStamps": "core/dataview/TwRequest.h",
    "TwRequestFlagName": "core/dataview/TwRequestFlags.h",
    "TwUserContainerEntry": "core/dataview/TwUserContainerList.h",
    "TwVPropertyInfo": "core/vcal/TwVPropertyTable.h",
    "TwCodeMapping": "core/vcal/TwVCObjects.h",
    "TwABMapping": "core/remote/_TwABMappingList.h",
}


def definitions(root):
    found = {}
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, CORE)):
        dirnames.sort()
        for filename in sorted(filenames):
            if not filename.endswith(".h"):
                continue
            path = os.path.relpath(os.path.join(dirpath, filename), root).replace(os.sep, "/")
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = DEFINITION.match(line)
                    if m:
                        found.setdefault(m.group(1), []).append(path)
    return found


def check(root):
    problems = []
    for name, paths in sorted(definitions(root).items()):
        if len(paths) > 1:
            problems.append(f"{name}: defined in {', '.join(paths)}")
            continue
        path = paths[0]
        expected = KEPT_BESIDE.get(name)
        if expected is not None:
            if path != expected:
                problems.append(f"{name}: in {path}, listed as kept in {expected}")
        elif os.path.basename(path) != name + ".h":
            problems.append(f"{name}: in {path}, not in a header named {name}.h")
    for name, expected in sorted(KEPT_BESIDE.items()):
        if not os.path.isfile(os.path.join(root, expected)):
            problems.append(f"{name}: listed as kept in {expected}, which does not exist")
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else "."
    problems = check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
