#!/usr/bin/env bash
# Lays out the program bundle from a build folder:
#   BUNDLE/veltrane                 the desktop shell (when it has been built)
#   BUNDLE/veltrane-backend         the backend launcher
#   BUNDLE/veltrane-data/           seed data for the application data directory
#   BUNDLE/python-runtime/          the Python runtime the launcher finds beside itself:
#     python/bin/python3            runs Debian's /usr/bin/python3
#     venv/lib/python3.11/site-packages/app -> testing/service/app (the stand-in service)
# Programs are copied, not linked: each finds its resources beside its own resolved path.
# Safe to run again; unchanged files are left alone.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR BUNDLE_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
bundle=$(cd "$2" && pwd)

# Copies a program when it differs from the bundle's copy.
put_program() {
  local src=$1 dst=$2
  if ! cmp -s "$src" "$dst"; then
    cp -f "$src" "$dst.tmp"
    chmod 0755 "$dst.tmp"
    mv -f "$dst.tmp" "$dst"
  fi
}

launcher="$build/launcher/veltrane-backend"
if [ ! -x "$launcher" ]; then
  echo "make-bundle: $launcher is missing; build the veltrane-backend target first" >&2
  exit 1
fi
put_program "$launcher" "$bundle/veltrane-backend"
if [ -x "$build/shell/veltrane" ]; then
  put_program "$build/shell/veltrane" "$bundle/veltrane"
fi

data="$bundle/veltrane-data"
mkdir -p "$data/models"
if [ ! -f "$data/README.txt" ]; then
  cat > "$data/README.txt" <<'TEXT'
Seed data of the analysis service. The shell copies this folder's entries into the application
data directory at start-up, never overwriting what is already there.
TEXT
fi

runtime="$bundle/python-runtime"
mkdir -p "$runtime/python/bin" "$runtime/venv/lib/python3.11/site-packages"
interp="$runtime/python/bin/python3"
want=$'#!/bin/sh\nexec /usr/bin/python3 "$@"\n'
if [ "$(cat "$interp" 2>/dev/null)"$'\n' != "$want" ]; then
  printf '%s' "$want" > "$interp.tmp"
  chmod 0755 "$interp.tmp"
  mv -f "$interp.tmp" "$interp"
fi
ln -sfn "$root/testing/service/app" "$runtime/venv/lib/python3.11/site-packages/app"
