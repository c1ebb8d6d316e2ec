#!/usr/bin/env bash
# Runs the fault soak of a whole live service (testing/soak/soak.mjs) against the built program:
# lays out a bundle from build/, then runs the real shell with the stand-in service inside private
# network and process namespaces (port 8000 is private, everything started ends with it) under a
# virtual display with a window manager. Both versions end with the exits at the end of a service
# ("Reset & relaunch", closing main with both display windows open, a second close while it ends).
#   scripts/soak.sh                   the long version: 2,000 verses, 50 drops, 5 outages of 40 s
#   scripts/soak.sh --short           the version ./test runs: 200 verses, 5 drops, one 40 s outage
#   scripts/soak.sh [--short] --out DIR [other soak.mjs options, e.g. --verses 500]
# Needs root (or unprivileged user namespaces) for unshare. Ends with the soak's exit code.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --short) args+=(--verses 200 --drops 5 --outages 1); shift ;;
    *) args+=("$1"); shift ;;
  esac
done

if [ "${VELTRANE_SOAK_INSIDE:-}" != 1 ]; then
  bundle="$build/soak-bundle"
  "$root/scripts/make-bundle.sh" "$build" "$bundle" >/dev/null || exit 1
  [ -x "$bundle/veltrane" ] || { echo "soak: the shell is not built ($build/shell/veltrane)" >&2; exit 1; }
  exec env VELTRANE_SOAK_INSIDE=1 SOAK_BUNDLE="$bundle" \
    unshare --net --pid --fork --mount-proc --kill-child "$0" "${args[@]}"
fi

ip link set lo up || exit 1
exec "$root/shell/tests/e2e/xsession.sh" -- node --experimental-websocket "$root/testing/soak/soak.mjs" --bundle "$SOAK_BUNDLE" "${args[@]}"
