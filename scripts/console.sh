#!/usr/bin/env bash
# Installs what is missing, builds what the console runs into build/ (the
# console, vxo-ae, the bundle and its resources, the VXODeskTether bundles;
# no test program: scripts/test.sh builds those) and runs the console on
# its emulated box. Arguments go to the console.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vxo_console_run
exec build/bin/vxoconsole "$@"
