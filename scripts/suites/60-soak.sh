#!/usr/bin/env bash
# The short fault soak of a whole live service (scripts/soak.sh --short): the real shell, the stand-in
# service through the launcher, two display windows, drops and one 40 s outage, then the exits at the
# end of a service ("Reset & relaunch", closing main, a second close). One JUnit case per end
# condition; figures in soak.json beside it.
set -uo pipefail
"$ROOT/scripts/soak.sh" --short --out "$RESULTS_DIR"
