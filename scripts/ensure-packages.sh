#!/usr/bin/env bash
# Installs the Debian packages named in apt-packages.txt that are missing.
# Quick when everything is already there: it only asks dpkg.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The web toolchain (Vite 8, Vitest 4) needs Node 20 or newer with npm; Debian 12's own nodejs is 18, so it is
# not installed from here. Check before installing anything else.
node_needed=20
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Node.js $node_needed or newer with npm is required to build the web interface, and none was found." >&2
  echo "Install Node.js $node_needed+ (with npm) and run this again." >&2
  exit 1
fi
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || true)
case $node_major in (""|*[!0-9]*) node_major=0 ;; esac
if [ "$node_major" -lt "$node_needed" ]; then
  echo "Node.js $node_needed or newer is required to build the web interface; found $(node --version)." >&2
  echo "Install Node.js $node_needed+ (with npm) and run this again." >&2
  exit 1
fi
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/apt-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
