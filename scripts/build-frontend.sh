#!/usr/bin/env bash
# Installs the web interface's npm packages when the lockfile changed, then exports the pages to frontend/out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"
[ -f package.json ] || { echo "frontend: no package.json yet, skipped"; exit 0; }
stamp=node_modules/.veltrane-lock-stamp
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "frontend: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
fi
npm run --silent build
