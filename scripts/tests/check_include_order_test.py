#!/usr/bin/env python3
"""Runs check_include_order.py on small trees with one include planted in
each, and on the real tree with an include of src/console/ planted in
src/model/: every refused include must fail the check and name its line,
every allowed one must pass."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "check_include_order.py")
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# Files every small tree holds, so that each planted include resolves.
FILES = [
    "src/framework/KDXString.h", "src/model/VXOSystemModel.h", "src/console/KDXVXOConsoleWindow.h",
    "src/driver/VXOAudioDriverStandIn.h", "src/shell/VXOConsoleApplication.h",
    "platform/core/CoreTypes.h", "platform/carbon/Controls.h", "platform/iokit/IOKitLib.h",
    "sim/bus/Bus.h", "sim/box/Box.h", "apps/vxoconsole/Helper.h", "tools/vxoobjgen/VXOObjectWriter.h",
    "tests/support/VXOTestSupport.h",
]

# (the file that includes, what it includes, whether the check passes)
CASES = [
    ("src/model/VXOStrip.cpp", "console/KDXVXOConsoleWindow.h", False),
    ("src/model/VXOStrip.cpp", "../console/KDXVXOConsoleWindow.h", False),
    ("src/model/tests/Fixture.h", "console/KDXVXOConsoleWindow.h", False),
    ("src/model/fuzz/StreamFuzz.cpp", "console/KDXVXOConsoleWindow.h", False),
    ("src/console/KDXPane.cpp", "model/VXOSystemModel.h", True),
    ("src/console/KDXPane.cpp", "framework/KDXString.h", True),
    ("src/console/KDXPane.cpp", "KDXVXOConsoleWindow.h", True),
    ("src/shell/Main.cpp", "console/KDXVXOConsoleWindow.h", True),
    ("src/newthing/Thing.cpp", "framework/KDXString.h", False),
    ("src/model/VXOStrip.cpp", "driver/VXOAudioDriverStandIn.h", False),
    ("src/model/tests/Fixture.h", "driver/VXOAudioDriverStandIn.h", True),
    ("src/model/VXOStrip.cpp", "sim/box/Box.h", False),
    ("src/model/tests/Fixture.h", "sim/box/Box.h", True),
    ("src/model/VXOStrip.cpp", "tools/vxoobjgen/VXOObjectWriter.h", False),
    ("src/model/tests/Fixture.h", "tools/vxoobjgen/VXOObjectWriter.h", True),
    ("src/model/tests/Fixture.h", "../../../apps/vxoconsole/Helper.h", False),
    ("src/model/VXOStrip.cpp", "tests/support/VXOTestSupport.h", False),
    ("src/model/VXOStrip.cpp", "platform/carbon/Controls.h", True),
    ("platform/carbon/Menus.cpp", "framework/KDXString.h", False),
    ("platform/carbon/Menus.cpp", "src/framework/KDXString.h", False),
    ("platform/carbon/Menus.cpp", "sim/bus/Bus.h", False),
    ("platform/iokit/IOKitLib.cpp", "sim/bus/Bus.h", True),
    ("platform/iokit/IOKitLib.cpp", "sim/box/Box.h", False),
    ("platform/iokit/IOKitDefaultBus.cpp", "sim/box/Box.h", True),
    ("platform/carbon/tests/MenusTest.cpp", "sim/box/Box.h", True),
    ("sim/box/Box.cpp", "platform/core/CoreTypes.h", True),
    ("sim/box/Box.cpp", "platform/carbon/Controls.h", False),
    ("sim/box/Box.cpp", "model/VXOSystemModel.h", False),
    ("tests/support/VXOTestSupport.cpp", "framework/KDXString.h", False),
    ("src/model/VXOStrip.cpp", "NotInTheTree.h", True),
]


def run(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)


def small_trees():
    faults = []
    for source, included, passes in CASES:
        with tempfile.TemporaryDirectory(prefix="include-order-") as root:
            for name in FILES + [source]:
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "a", encoding="utf-8"):
                    pass
            with open(os.path.join(root, source), "w", encoding="utf-8") as f:
                f.write(f'#pragma once\n\n#include <vector>\n#include "{included}"\n')
            result = run(root)
            if passes and result.returncode != 0:
                faults.append(f"{source} including {included}: refused\n{result.stdout}")
            if not passes and (result.returncode != 1 or f"{source}:4: includes {included}" not in result.stdout):
                faults.append(f"{source} including {included}: not refused as it should be "
                              f"(status {result.returncode})\n{result.stdout}")
    return faults


def planted_in_the_tree():
    """The real tree passes; with src/console/ included from src/model/ it fails."""
    faults = []
    result = run(ROOT)
    if result.returncode != 0:
        faults.append(f"the tree itself fails the check\n{result.stdout}")
    with tempfile.TemporaryDirectory(prefix="include-order-tree-") as copy:
        for top in ("src", "platform", "sim", "tests"):
            shutil.copytree(os.path.join(ROOT, top), os.path.join(copy, top),
                            ignore=shutil.ignore_patterns("corpus", "*.png", "*.bin"))
        planted = os.path.join(copy, "src", "model", "VXOSystemModel.cpp")
        with open(planted, "a", encoding="utf-8") as f:
            f.write('#include "console/KDXVXOConsoleWindow.h"\n')
        with open(planted, encoding="utf-8") as f:
            line = sum(1 for _ in f)
        result = run(copy)
        expected = f"src/model/VXOSystemModel.cpp:{line}: includes console/KDXVXOConsoleWindow.h"
        if result.returncode != 1 or expected not in result.stdout:
            faults.append(f"the planted include passed the check (status {result.returncode})\n{result.stdout}")
    return faults


def main():
    faults = small_trees() + planted_in_the_tree()
    for fault in faults:
        print(fault)
    print(f"{len(CASES)} planted includes and the tree: {len(faults)} wrong")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
