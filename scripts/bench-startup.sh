#!/usr/bin/env bash
# Start-up benchmark (measures and prints; not a test). Runs the real bundle under a virtual
# display several times and prints, in ms after the process started: splash page loaded, first
# healthy probe, main window page loaded — per run, then median and spread.
#   scripts/bench-startup.sh [RUNS] [BUILD_DIR]     (defaults: 5, build)
# Uses port 8000: do not run it beside the end-to-end tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build=$(cd "${2:-$root/build}" && pwd)
exec /usr/bin/python3 - "$runs" "$build" "$root" <<'PY'
import re, statistics, sys, time
from datetime import datetime
from pathlib import Path

runs, build, root = int(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
sys.path.insert(0, str(root / "shell/tests/backend/e2e"))
from shell_run import Display, Shell, make_bundle  # noqa: E402

STAMP = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?)\S*\s+\w+\s+veltrane_lib: (.*)$")
MARKERS = {
    "splash loaded": "Page loaded (label=splash)",
    "first healthy": "Backend healthy after",
    "main loaded": "Page loaded (label=main)",
}


def log_times(text):
    """Wall-clock time of the first log line holding each marker."""
    found = {}
    for line in text.splitlines():
        m = STAMP.match(line)
        if not m:
            continue
        for stage, marker in MARKERS.items():
            if stage not in found and marker in m.group(2):
                found[stage] = datetime.fromisoformat(m.group(1)).timestamp()
    return found


def page_complete(shell, part):
    try:
        page = next((p for p in shell.pages() if part in p["url"]), None)
        return bool(page) and shell.evaluate(page, "document.readyState === 'complete'")
    except Exception:
        return False


bundle = make_bundle(build)
display = Display()
results = {stage: [] for stage in MARKERS}
polled = set()
try:
    for run in range(1, runs + 1):
        shell = Shell(bundle, display)
        t0 = time.time()
        seen = {}
        try:
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and shell.proc.poll() is None:
                # Pages are also watched from outside, in case the log has no page lines.
                if "splash loaded" not in seen and page_complete(shell, "splash.html"):
                    seen["splash loaded"] = time.time()
                if "main loaded" not in seen and page_complete(shell, "/control/"):
                    seen["main loaded"] = time.time()
                logged = log_times(shell.log())
                if "main loaded" in logged or ("main loaded" in seen and time.time() - seen["main loaded"] > 3):
                    break
                time.sleep(0.02)
            logged = log_times(shell.log())
        finally:
            shell.close()
        row = []
        for stage in MARKERS:
            at = logged.get(stage)
            if at is None and stage in seen:
                at = seen[stage]
                polled.add(stage)
            if at is None:
                row.append(f"{stage} n/a")
                continue
            ms = (at - t0) * 1000
            results[stage].append(ms)
            row.append(f"{stage} {ms:.0f}")
        print(f"run {run}: " + ", ".join(row), flush=True)
finally:
    display.close()

print(f"\nms after process start, {runs} runs (median, min-max):")
for stage, values in results.items():
    if not values:
        print(f"  {stage:14s} n/a")
        continue
    note = "  (watched from outside, ~50 ms late)" if stage in polled else ""
    print(f"  {stage:14s} {statistics.median(values):7.0f}   {min(values):.0f}-{max(values):.0f}{note}")
PY
