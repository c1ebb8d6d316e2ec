#!/usr/bin/env bash
# Start-up benchmark (measures and prints; not a test). Each run starts, one after the other under
# the same virtual display, the bare engine program (build/shell/bench/floor-engine: a window with a
# one-line page, then a second window) and the real bundle with a service that turns healthy after
# HEALTH_DELAY s, and reads the pages' own paint timing over DevTools:
#   splash first paint (ms after process start)      vs  the floor's first-window first paint
#   console FCP / LCP (ms after the first healthy probe) vs  the floor's second-window FCP / LCP
#                                                           (ms after the program began to open that window,
#                                                           before its view was built)
#   console "Start Listening" ready: the button is in the page, enabled and has its click handler
#   PSS of the shell and its engine processes (service excluded) 5 s after a display window painted,
#   both pages idle  vs  the floor's PSS 5 s after its second window painted (also by kind of process:
#   the program itself with the engine's browser side, the zygote with the renderers forked from it,
#   and the utility processes)
# then prints medians and the ratios, with page weights (frontend/scripts/page-weight.mjs) when the
# export is built. Load events (splash / main loaded) are printed as before.
#   scripts/bench-startup.sh [RUNS] [BUILD_DIR]     (defaults: 5, build; HEALTH_DELAY=3)
# With BASELINE_BUILD=DIR (another build folder, for example one made before a change) each run also
# starts that build's shell, in the same rounds, and its medians and ratios are printed beside.
# Uses port 8000: run it in a private network namespace (unshare --net --pid --fork --mount-proc, then
# "ip link set lo up"), never beside the end-to-end tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build=$(cd "${2:-$root/build}" && pwd)
exec /usr/bin/python3 - "$runs" "$build" "$root" "${HEALTH_DELAY:-3}" "${BASELINE_BUILD:-}" <<'PY'
import json, os, re, shutil, signal, statistics, subprocess, sys, tempfile, time
from datetime import datetime
from pathlib import Path

runs, build, root, health_delay = int(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3]), sys.argv[4]
baseline = Path(sys.argv[5]).resolve() if sys.argv[5] else None
sys.path.insert(0, str(root / "shell/tests/backend/e2e"))
from shell_run import Display, Shell, free_port, make_bundle  # noqa: E402

STAMP = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?)\S*\s+\w+\s+veltrane_lib: (.*)$")
MARKERS = {
    "splash loaded": "Page loaded (label=splash)",
    "first healthy": "Backend healthy after",
    "main loaded": "Page loaded (label=main)",
}
FLOOR = build / "shell/bench/floor-engine/floor-engine"
SETTLE = 5.0  # seconds after the last window painted before memory is read

# The paint entries of a page, as wall-clock seconds since the epoch (null when not painted yet).
PAINTS = """new Promise((done) => {
  const lcp = [];
  try { new PerformanceObserver((l) => lcp.push(...l.getEntries())).observe({ type: 'largest-contentful-paint', buffered: true }); } catch {}
  setTimeout(() => {
    const at = (e) => (e ? (performance.timeOrigin + e.startTime) / 1000 : null);
    done({ fp: at(performance.getEntriesByName('first-paint')[0]),
           fcp: at(performance.getEntriesByName('first-contentful-paint')[0]),
           lcp: at(lcp[lcp.length - 1]) });
  }, 50);
})"""
# When the console's "Start Listening" button would first answer a click: present, enabled, handler attached.
LISTEN_READY = """new Promise((done) => {
  const ready = () => {
    const b = [...document.querySelectorAll('button')].find((x) => /Start Listening/i.test(x.textContent || x.getAttribute('aria-label') || ''));
    const key = b && Object.keys(b).find((k) => k.startsWith('__reactProps'));
    return Boolean(b && !b.disabled && key && b[key].onClick);
  };
  const check = () => (ready() ? done((performance.timeOrigin + performance.now()) / 1000) : setTimeout(check, 4));
  check();
})"""


def log_times(text):
    found = {}
    for line in text.splitlines():
        m = STAMP.match(line)
        if not m:
            continue
        for stage, marker in MARKERS.items():
            if stage not in found and marker in m.group(2):
                found[stage] = datetime.fromisoformat(m.group(1)).timestamp()
    return found


def pss_of_session(sid, skip=("python", "uvicorn")):
    """PSS in MiB of every process in session `sid`, leaving out the service: the total and the
    share of each kind of process (the program itself, and the engine's --type= processes)."""
    total = 0
    kinds = {}
    for d in Path("/proc").iterdir():
        if not d.name.isdigit():
            continue
        try:
            stat = (d / "stat").read_text()
            if int(stat.rsplit(")", 1)[1].split()[3]) != sid:
                continue
            cmd = (d / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
            if any(s in cmd for s in skip):
                continue
            for line in (d / "smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    kb = int(line.split()[1])
                    total += kb
                    kind = re.search(r"--type=(\S+)", cmd)
                    # Renderers are forked from the zygote and keep its command line.
                    kind = {"zygote": "zygote+renderers"}.get(kind.group(1), kind.group(1)) if kind else "program"
                    kinds[kind] = kinds.get(kind, 0) + kb / 1024
        except (OSError, ValueError, IndexError):
            continue
    return total / 1024, kinds


def wait(check, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = check()
        except Exception:
            value = None
        if value:
            return value
        time.sleep(0.02)
    raise RuntimeError(f"no {what} within {timeout} s")


class Floor(Shell):
    """The bare engine program, driven through the same DevTools helpers as the shell."""

    def __init__(self, display):  # noqa: super().__init__ starts the shell; only the helpers are shared
        self.home = Path(tempfile.mkdtemp(prefix="veltrane-floor-"))
        self.devtools = free_port()
        self.display = display
        self.log_path = self.home / "floor.log"
        self.log_file = open(self.log_path, "wb")
        env = {**os.environ, "DISPLAY": display.name, "HOME": str(self.home), "QTWEBENGINE_DISABLE_SANDBOX": "1"}
        self.started = time.monotonic()
        self.t0 = time.time()
        self.proc = subprocess.Popen([str(FLOOR), "--devtools", str(self.devtools), "--profile", str(self.home / "profile"),
                                      "app://localhost/line", "app://localhost/line?second"],
                                     env=env, stdout=self.log_file, stderr=subprocess.STDOUT, start_new_session=True)

    def opening(self, n):
        # When the program began to open the window, before its view was built: the shell's clock
        # also starts before main is built (at the healthy probe), so neither leaves the build out.
        m = re.search(rf"window {n} created at \d+ \(opening at (\d+)\)", self.log())
        return int(m.group(1)) / 1000 if m else None

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)
        self.log_file.close()
        shutil.rmtree(self.home, ignore_errors=True)


def paints(runner, part):
    page = next((p for p in runner.pages() if part in p["url"]), None)
    return runner.evaluate(page, PAINTS) if page else None


def run_floor(display):
    floor = Floor(display)
    try:
        first = wait(lambda: (p := paints(floor, "/line")) and p["fp"] and p, 60, "floor first paint")
        second = wait(lambda: (p := paints(floor, "?second")) and p["lcp"] and p, 60, "floor second-window paint")
        opening = wait(lambda: floor.opening(2), 10, "floor second-window stamp")
        time.sleep(max(0.0, second["lcp"] + SETTLE - time.time()))
        pss, kinds = pss_of_session(floor.proc.pid)
        return {"first paint": (first["fp"] - floor.t0) * 1000,
                "second FCP": (second["fcp"] - opening) * 1000, "second LCP": (second["lcp"] - opening) * 1000,
                "PSS MiB": pss, **{f"PSS {k}": v for k, v in kinds.items()}}
    finally:
        floor.close()


def run_shell(bundle, display):
    shell = Shell(bundle, display, env={"VELTRANE_STANDIN_HEALTH_DELAY": health_delay})
    t0 = time.time() - (time.monotonic() - shell.started)
    try:
        splash = wait(lambda: (p := paints(shell, "splash.html")) and p["fp"] and p, 60, "splash first paint")
        main = wait(lambda: next((p for p in shell.pages() if "/control/" in p["url"]), None), 60, "the console page")
        listen = wait(lambda: shell.evaluate(main, LISTEN_READY), 60, "a ready Start Listening button")
        wait(lambda: shell.evaluate(main, "document.readyState === 'complete'"), 30, "console load")
        time.sleep(1.0)  # let the largest contentful paint settle
        console = wait(lambda: (p := paints(shell, "/control/")) and p["lcp"] and p, 30, "console paint timing")
        logged = wait(lambda: (t := log_times(shell.log())) and "main loaded" in t and t, 30, "main loaded in the log")
        healthy = logged["first healthy"]
        shell.evaluate(main, "window.__VELTRANE_SHELL__.invoke('open_display_window', { session: 'bench', fullscreen: false })")
        display_paint = wait(lambda: (p := paints(shell, "session=bench")) and p["fp"] and p, 60, "display window paint")
        time.sleep(max(0.0, display_paint["fp"] + SETTLE - time.time()))
        pss, kinds = pss_of_session(shell.proc.pid)
        ms = lambda at, base: (at - base) * 1000  # noqa: E731
        return {"splash first paint": ms(splash["fp"], t0),
                "splash loaded": ms(logged["splash loaded"], t0) if "splash loaded" in logged else None,
                "first healthy": ms(healthy, t0), "main loaded": ms(logged["main loaded"], t0),
                "console FCP": ms(console["fcp"], healthy), "console LCP": ms(console["lcp"], healthy),
                "listen ready": ms(listen, healthy), "PSS MiB": pss, **{f"PSS {k}": v for k, v in kinds.items()}}
    finally:
        shell.close()


if not FLOOR.exists():
    sys.exit(f"{FLOOR} is missing: build it (cmake --build {build} --target floor-engine)")
bundle = make_bundle(build)
baseline_bundle = make_bundle(baseline) if baseline else None
display = Display()
floor_rows, shell_rows, baseline_rows = [], [], []
try:
    for run in range(1, runs + 1):
        f = run_floor(display)
        # The two builds take turns going first.
        b = run_shell(baseline_bundle, display) if baseline_bundle and run % 2 == 0 else None
        s = run_shell(bundle, display)
        b = b or (run_shell(baseline_bundle, display) if baseline_bundle else None)
        floor_rows.append(f)
        shell_rows.append(s)
        fmt = lambda row: ", ".join(f"{k} {v:.0f}" if v is not None else f"{k} n/a" for k, v in row.items() if k == "PSS MiB" or not k.startswith("PSS "))  # noqa: E731
        print(f"run {run}: floor: {fmt(f)}\n       shell: {fmt(s)}", flush=True)
        if b:
            baseline_rows.append(b)
            print(f"       baseline: {fmt(b)}", flush=True)
finally:
    display.close()


def med(rows, key):
    values = [r[key] for r in rows if r.get(key) is not None]
    return statistics.median(values) if values else float("nan")


print(f"\nmedians of {runs} runs (ms; the shell's start-up stages after process start, its console after the first healthy probe;"
      " PSS in MiB, by kind of process below the total):")
for name, rows in (("shell", shell_rows), ("floor", floor_rows)) + ((("baseline", baseline_rows),) if baseline_rows else ()):
    keys = list(dict.fromkeys(k for row in rows for k in row))
    for key in keys:
        print(f"  {name} {key:20s} {med(rows, key):8.0f}")
print("\nratios (goal):")
ratios = [("splash first paint / floor first paint", med(shell_rows, "splash first paint") / med(floor_rows, "first paint"), 1.1),
          ("console LCP after healthy / floor second-window LCP", med(shell_rows, "console LCP") / med(floor_rows, "second LCP"), 1.3),
          ("PSS shell + main + display / floor two windows", med(shell_rows, "PSS MiB") / med(floor_rows, "PSS MiB"), 1.3)]
if baseline_rows:
    ratios += [("baseline: " + name, med(baseline_rows, key) / med(floor_rows, fkey), goal) for name, key, fkey, goal in (
        ("splash first paint / floor first paint", "splash first paint", "first paint", 1.1),
        ("console LCP after healthy / floor second-window LCP", "console LCP", "second LCP", 1.3),
        ("PSS shell + main + display / floor two windows", "PSS MiB", "PSS MiB", 1.3))]
for name, value, goal in ratios:
    print(f"  {name:62s} {value:5.2f}x  (<= {goal}x: {'met' if value <= goal else 'MISSED'})")
if (root / "frontend/out").exists():
    weights = json.loads(subprocess.run(["node", str(root / "frontend/scripts/page-weight.mjs"), "--json"],
                                        capture_output=True, text=True, check=True).stdout)
    goals = {"display/index.html": 90, "control/index.html": 180}
    for row in weights:
        if row["page"] in goals:
            kib = row["js"]["gzip"] / 1024
            goal = goals[row["page"]]
            print(f"  {row['page'] + ' JS first load, KiB gzip':62s} {kib:5.0f}   (<= {goal}: {'met' if kib <= goal else 'MISSED'})")
PY
