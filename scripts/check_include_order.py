#!/usr/bin/env python3
"""Checks every quoted #include of the tree against the order of the layers.

    check_include_order.py [ROOT]

ROOT is the source tree (default: the folder above this script). Prints one
line per include that points the wrong way (FILE:LINE: what it includes, and
why that is refused) and exits 1 when there is any, 0 otherwise.

The rules:
  - src/<subsystem> includes only itself and the subsystems below it in
    LAYERS; a folder of src/ missing from LAYERS is refused until it is
    placed there.
  - src/ includes neither apps/ nor tools/ nor sim/, nor tests/ (the shared
    test helpers). Tests and fuzz targets (a file below a tests/, fuzz/ or
    bench/ folder) may include the machine they run on: sim/, the audio
    driver (src/driver, the kernel side that runs in the console's process
    beside the simulated bus), the build tools that make their inputs
    (tools/) and tests/support.
  - platform/ includes no src/, apps/ or tools/; of sim/, only
    platform/iokit and platform/kernel include the bus (sim/bus), and only
    the one file that builds the default machine includes the boxes
    (sim/box). Their tests may include any of sim/.
  - sim/ includes only sim/ and platform/core (its tests: tests/support).

An include is found beside the including file first, then from the tree's
root, then from src/ (as the build's include paths find it); one that is
in none of them (a system header in quotes, a file the build writes) is
not checked.
"""

import os
import re
import sys

# Bottom first.
LAYERS = [
    "framework", "boxaccess", "hosting", "plugins", "model", "widgets", "console", "mixer",
    "pluginui", "monitor", "recordpanel", "control", "desktether", "driver", "analyser", "shell",
]
RANK = {name: i for i, name in enumerate(LAYERS)}

SCANNED = ("src", "platform", "sim", "tests")
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm")
TEST_FOLDERS = {"tests", "fuzz", "bench"}
BUS_USERS = {"iokit", "kernel"}
DEFAULT_MACHINE = "platform/iokit/IOKitDefaultBus.cpp"

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def resolve(root, including, name):
    """The included file as a path from the root ('/'-separated), or None."""
    here = os.path.dirname(including)
    for candidate in (os.path.join(here, name), name, os.path.join("src", name)):
        path = os.path.normpath(candidate)
        if path.startswith(".."):
            continue
        if os.path.isfile(os.path.join(root, path)):
            return path.replace(os.sep, "/")
    return None


def refusal(source, target):
    """Why source may not include target, or None when it may."""
    s, t = source.split("/"), target.split("/")
    is_test = any(part in TEST_FOLDERS for part in s[:-1])
    if s[0] == "src":
        if t[0] == "src":
            if s[1] not in RANK:
                return f"src/{s[1]} has no place in the order of the layers"
            if t[1] not in RANK:
                return f"src/{t[1]} has no place in the order of the layers"
            if RANK[t[1]] <= RANK[s[1]]:
                return None
            if is_test and t[1] == "driver":
                return None
            return f"src/{t[1]} stands above src/{s[1]}"
        if t[0] == "platform":
            return None
        if is_test and t[0] in ("sim", "tools"):
            return None
        if is_test and t[:2] == ["tests", "support"]:
            return None
        return f"src/ includes no {t[0]}/" + ("" if is_test else " outside its tests")
    if s[0] == "platform":
        if t[0] == "platform":
            return None
        if t[0] == "sim":
            if is_test:
                return None
            if t[1] == "bus" and s[1] in BUS_USERS:
                return None
            if t[1] == "box" and source == DEFAULT_MACHINE:
                return None
            if t[1] == "bus":
                return "only platform/iokit and platform/kernel reach the bus"
            return f"only {DEFAULT_MACHINE} builds the machine"
        if is_test and t[:2] == ["tests", "support"]:
            return None
        return f"platform/ includes no {t[0]}/"
    if s[0] == "sim":
        if t[0] == "sim" or t[:2] == ["platform", "core"]:
            return None
        if is_test and t[:2] == ["tests", "support"]:
            return None
        return "sim/ includes only sim/ and platform/core"
    if s[0] == "tests":
        if t[0] in ("src", "apps"):
            return f"the shared test helpers include no {t[0]}/"
    return None


def sources(root):
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root):
    faults = []
    for source in sources(root):
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, source, m.group(1))
                if target is None:
                    continue
                why = refusal(source, target)
                if why:
                    faults.append(f"{source}:{number}: includes {m.group(1)}: {why}")
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(os.path.join(root, "src")):
        print(f"{root}: no src/ folder here", file=sys.stderr)
        return 2
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the order of the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
