#!/usr/bin/env bash
# The stand-in analysis service's own tests (pytest on Debian's python3).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/testing/service"
/usr/bin/python3 -m pytest -q -p no:cacheprovider --junitxml="$RESULTS_DIR/service.xml" tests
