#!/usr/bin/env bash
# Every CTest test of the CMake build: C++ unit tests, launcher tables, shell end-to-end tests.
# Tests that share port 8000 or the virtual display hold a resource lock, so they never overlap.
set -uo pipefail
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j "$(nproc)" \
  --output-junit "$RESULTS_DIR/ctest.xml"
