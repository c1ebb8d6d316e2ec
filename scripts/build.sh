#!/usr/bin/env bash
# Builds everything: the web pages first (the shell embeds them), then the CMake project in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-frontend.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
# VELTRANE_BUILD_JOBS limits the compile jobs (several builds on one machine); default: one per core.
cmake --build "$root/build" --parallel "${VELTRANE_BUILD_JOBS:-$(nproc)}"
