#!/usr/bin/env bash
# Runs a command inside a fresh virtual display with a window manager (and, with --tray, a tray
# host), then tears everything down. The command sees DISPLAY; its exit code is ours.
#   xsession.sh [--screen WxH] [--tray] -- command [args...]
set -uo pipefail
screen=1920x1080
tray=0
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --tray) tray=1; shift ;;
    --) shift; break ;;
    *) echo "xsession: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: xsession.sh [--screen WxH] [--tray] -- command..." >&2; exit 2; }

pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# A display number nobody uses; when another session takes it first, the next one.
display=
for n in $(seq 90 190); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 "${screen}x24" -noreset -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    pids+=("$xvfb")
    display=":$n"
    break
  fi
done
[ -n "$display" ] || { echo "xsession: could not start a virtual display" >&2; exit 1; }
export DISPLAY=$display
openbox >/dev/null 2>&1 &
pids+=($!)
if [ "$tray" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType true >/dev/null 2>&1 &
  pids+=($!)
fi
sleep 0.5
"$@"
