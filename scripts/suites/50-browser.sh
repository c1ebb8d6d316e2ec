#!/usr/bin/env bash
# Browser tests of the exported pages: Debian's Chromium through playwright-core against frontend/out,
# served with the shell's serving rule, with the stand-in service on ports of each test file's own.
set -uo pipefail
cd "$ROOT/frontend" || exit 1
npx vitest run --config vitest.browser.config.ts --reporter=default --reporter=junit \
  --outputFile.junit="$RESULTS_DIR/browser.xml"
