#!/usr/bin/env bash
# Runs the two-monitor display end-to-end test (open full-screen, move to the other monitor and
# back, reopen as a window, project again, leave full-screen) again and again while every core is
# kept busy, and stops at the first failure with its output.
#   scripts/display-under-load.sh [RUNS]      default 20 runs, against the CMake build in build/
# Runs inside private network and process namespaces (port 8000 is private, and the busy loops end
# with it). Needs root (or unprivileged user namespaces) for unshare.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-20}

if [ "${VELTRANE_LOAD_INSIDE:-}" != 1 ]; then
  exec env VELTRANE_LOAD_INSIDE=1 unshare --net --pid --fork --mount-proc --kill-child "$0" "$runs"
fi
ip link set lo up || exit 1

for _ in $(seq "$(nproc)"); do (while :; do :; done) & done
echo "load: $(nproc) busy loops"
for i in $(seq "$runs"); do
  started=$(date +%s)
  if ! out=$(ctest --test-dir "$build" -R '^display_e2e\.' --output-on-failure 2>&1); then
    echo "$out"
    echo "run $i of $runs: FAILED"
    exit 1
  fi
  echo "run $i of $runs: passed in $(( $(date +%s) - started )) s"
done
echo "all $runs runs passed"
