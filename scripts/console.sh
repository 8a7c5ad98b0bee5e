#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs the
# console on its emulated box. Arguments go to the console.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
exec build/bin/vxoconsole "$@"
