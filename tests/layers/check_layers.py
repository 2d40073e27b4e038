#!/usr/bin/python3
"""The dependency rule between the folders, checked on their #include lines.

    platform  <-  platform/ui  <-  vexa  <-  drivers  <-  orb41, orb41qx, dialset

A folder includes its own headers and those of the layers to its left, never
one to its right: platform/ nothing of platform/ui/, vexa/, drivers/ or a
program; vexa/ nothing of drivers/ or a program; drivers/ nothing of a
program; a program nothing of another. platform/ui/internal.h belongs to the
user-interface run time alone. Tests and tools sit above all of them and are
not checked. The build enforces the same rule through each library's include
roots (cmake/OrbTargets.cmake); this check also covers what a build does not
compile and says which rule a line breaks.

    check_layers.py [ROOT]     exit 1 and one line per wrong include
"""

import os
import re
import sys

# Layers from the bottom up; the programs share the top rank.
RANK = {"platform": 0, "platform/ui": 1, "vexa": 2, "drivers": 3, "orb41": 4, "orb41qx": 4, "dialset": 4}
PROGRAMS = {"orb41", "orb41qx", "dialset"}
# Headers that only their own layer may include.
PRIVATE = {"platform/ui/internal.h": "platform/ui"}
SOURCE_SUFFIXES = (".cpp", ".h")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer of a path relative to the root ("vexa/x.h"), or None."""
    parts = path.split("/")
    if len(parts) >= 3 and parts[0] == "platform" and parts[1] == "ui":
        return "platform/ui"
    if len(parts) >= 2 and parts[0] in RANK:
        return parts[0]
    return None


def problem(own, included):
    """Why a file of layer `own` may not include `included`; None when it may."""
    if ".." in included.split("/"):
        return "a path with '..' leaves the include roots"
    target = layer_of(included)
    if target is None or target == own:
        owner = PRIVATE.get(included)
        if owner is not None and owner != own:
            return f"{included} is private to {owner}/"
        return None
    if target in PROGRAMS:
        return f"{own}/ includes nothing of a program ({target}/)"
    if RANK[target] > RANK[own]:
        return f"{own}/ includes nothing of {target}/, a layer above it"
    owner = PRIVATE.get(included)
    if owner is not None:
        return f"{included} is private to {owner}/"
    return None


def check(root):
    """Every wrong include under `root`, as (path, line number, text, why)."""
    found = []
    for layer in sorted(set(RANK)):
        top = os.path.join(root, layer)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                own = layer_of(rel)
                if own != layer:
                    continue  # platform/ui/ files are walked as their own layer
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if not m:
                            continue
                        included = m.group(2)
                        if m.group(1) == '"' and "/" not in included:
                            # Next to the including file, or a generated header.
                            included = os.path.dirname(rel) + "/" + included
                        why = problem(own, included)
                        if why:
                            found.append((rel, number, text.strip(), why))
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if not os.path.isdir(os.path.join(root, "platform")):
        print(f"check_layers: {root} holds no platform/ folder", file=sys.stderr)
        return 2
    found = check(root)
    for rel, number, text, why in found:
        print(f"{rel}:{number}: {text}: {why}")
    if found:
        print(f"check_layers: {len(found)} include(s) break the dependency rule (docs/architecture.md)")
        return 1
    print("check_layers: every include follows the dependency rule")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
