#!/usr/bin/env bash
# Sets up the machine, builds kolvane and starts it on its built-in defaults.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/bootstrap.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build >&2
exec ./build/kolvane "$@"
