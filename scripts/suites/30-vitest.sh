#!/usr/bin/env bash
# Unit tests of the web interface (Vitest with jsdom), beside the code as *.test.ts(x).
set -uo pipefail
cd "$ROOT/frontend" || exit 1
npx vitest run --reporter=default --reporter=junit --outputFile.junit="$RESULTS_DIR/vitest.xml"
