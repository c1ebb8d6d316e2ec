#!/usr/bin/python3
"""Where the console's first second goes inside the shell (measures and prints; not a test).

Starts the real bundle under a virtual display with a service that turns healthy after
HEALTH_DELAY s, records an engine trace over the DevTools port from the splash's first paint until
the console has painted and settled, and prints, for the console's page:
  - its milestones in ms after the window was built ("Main window created" in the log): navigation
    start, first and largest contentful paint, "Start Listening" ready;
  - its requests in order, with the time each started and ended;
  - its main thread's work by kind (script compile, script run, style, layout, paint, HTML parse,
    other), and the gaps in which the thread waited;
  - the compiled-code cache: bytes of code the engine took from a cache and bytes it produced;
  - the system font lookups its renderer waited on until the LCP (each a round trip to the program:
    a family name matched, or a size and weight of a system face asked for its rendering settings).
  scripts/bench-startup-trace.py [BUILD_DIR] [--out trace.json]
Uses port 8000: run it in a private network namespace (as scripts/bench-startup.sh says).
"""
import argparse
import asyncio
import json
import os
import re
import sys
import time
from datetime import datetime
from pathlib import Path

import websockets

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "shell/tests/backend/e2e"))
from shell_run import Display, Shell, make_bundle  # noqa: E402

CATEGORIES = ",".join([
    "devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "v8.execute",
    "disabled-by-default-v8.compile", "blink.user_timing", "loading", "toplevel", "blink", "navigation", "fonts",
])
STAMP = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?)\S*\s+\w+\s+veltrane_lib: (.*)$")
KINDS = [  # the first match names a slice of main-thread time
    ("compile", re.compile(r"^(v8\.compile|V8\.CompileCode|v8\.compileModule|V8\.ScriptCompiler|v8\.parseOnBackground|V8\.Parse|v8\.produceCache|v8\.produceModuleCache|v8\.consumeCache)")),
    ("script", re.compile(r"^(EvaluateScript|v8\.evaluateModule|FunctionCall|v8\.run|V8\.Execute|RunMicrotasks|TimerFire|EventDispatch|FireAnimationFrame|v8\.callFunction)")),
    ("style", re.compile(r"^(UpdateLayoutTree|RecalculateStyles|ParseAuthorStyleSheet|ScheduleStyleRecalculation)")),
    ("layout", re.compile(r"^(Layout|UpdateLayout)$")),
    ("paint", re.compile(r"^(Paint|PrePaint|PaintImage|CompositeLayers|Layerize|UpdateLayer|Commit)$")),
    ("html", re.compile(r"^ParseHTML$")),
    ("fonts", re.compile(r"(Font|font)")),
]


async def record(browser_ws: str, until, out: list) -> None:
    async with websockets.connect(browser_ws, max_size=None) as ws:
        await ws.send(json.dumps({"id": 1, "method": "Tracing.start", "params": {
            "categories": CATEGORIES, "transferMode": "ReportEvents"}}))
        while True:
            msg = json.loads(await ws.recv())
            if msg.get("id") == 1:
                break
        done = asyncio.get_running_loop().run_in_executor(None, until)
        while not done.done():
            try:
                msg = json.loads(await asyncio.wait_for(ws.recv(), 0.2))
            except asyncio.TimeoutError:
                continue
            if msg.get("method") == "Tracing.dataCollected":
                out.extend(msg["params"]["value"])
        await ws.send(json.dumps({"id": 2, "method": "Tracing.end"}))
        while True:
            msg = json.loads(await ws.recv())
            if msg.get("method") == "Tracing.dataCollected":
                out.extend(msg["params"]["value"])
            elif msg.get("method") == "Tracing.tracingComplete":
                break
        done.result()  # raises what went wrong while waiting for the console


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=str(ROOT / "build"))
    parser.add_argument("--out")
    args = parser.parse_args()
    bundle = make_bundle(Path(args.build))
    display = Display()
    shell = Shell(bundle, display, env={"VELTRANE_STANDIN_HEALTH_DELAY": os.environ.get("HEALTH_DELAY", "3")})
    events: list = []
    marks = {}
    try:
        shell._wait(lambda: any("splash.html" in p["url"] for p in shell.pages()), 60, "the splash page")
        import urllib.request
        with urllib.request.urlopen(f"http://127.0.0.1:{shell.devtools}/json/version") as r:
            browser_ws = json.load(r)["webSocketDebuggerUrl"]

        def evaluate(page, expression, tries=5):
            for attempt in range(tries):  # a busy machine can keep an answer past its time limit
                try:
                    return shell.evaluate(page, expression)
                except Exception:
                    if attempt == tries - 1:
                        raise
                    time.sleep(1)

        def until():
            page = shell.page("/control/", 120)
            marks["listen"] = shell.wait_eval("/control/", LISTEN_READY, 120)
            shell.wait_eval("/control/", "document.readyState === 'complete'", 60)
            time.sleep(1.5)
            marks["paints"] = evaluate(page, PAINTS)
            marks["origin"] = evaluate(page, "performance.timeOrigin")

        asyncio.run(record(browser_ws, until, events))
        log = shell.log()
    finally:
        shell.close()
        display.close()
    if args.out:
        Path(args.out).write_text(json.dumps({"traceEvents": events}))
    report(events, marks, log)


PAINTS = """new Promise((done) => {
  const lcp = [];
  try { new PerformanceObserver((l) => lcp.push(...l.getEntries())).observe({ type: 'largest-contentful-paint', buffered: true }); } catch {}
  setTimeout(() => {
    const last = lcp[lcp.length - 1];
    const at = (e) => (e ? e.startTime : null);
    const el = last && last.element;
    done({ fcp: at(performance.getEntriesByName('first-contentful-paint')[0]), lcp: at(last),
           lcpElement: el ? `${el.tagName.toLowerCase()} "${(el.textContent || '').trim().slice(0, 60)}" ${last.size}px2` : null,
           candidates: lcp.map((e) => [Math.round(e.startTime), e.size, e.element ? e.element.tagName + ' ' + (e.element.textContent || '').trim().slice(0, 30) : null]) });
  }, 50);
})"""
LISTEN_READY = """(() => {
  const b = [...document.querySelectorAll('button')].find((x) => /Start Listening/i.test(x.textContent || x.getAttribute('aria-label') || ''));
  const key = b && Object.keys(b).find((k) => k.startsWith('__reactProps'));
  return b && !b.disabled && key && b[key].onClick ? performance.now() : 0;
})()"""


def report(events, marks, log) -> None:
    created = None
    for line in log.splitlines():
        m = STAMP.match(line)
        if m and "Main window created" in m.group(2):
            created = datetime.fromisoformat(m.group(1)).timestamp()
    # The console's renderer: the process whose main thread parsed /control/.
    pid = next((e["pid"] for e in events if e.get("name") == "ParseHTML"
                and "/control/" in json.dumps(e.get("args", {}))), None)
    if pid is None:
        sys.exit("no console page in the trace")
    threads = {(e["pid"], e["tid"]): e["args"]["name"] for e in events if e.get("ph") == "M" and e.get("name") == "thread_name"}
    main_tid = next(t for (p, t), n in threads.items() if p == pid and n == "CrRendererMain")
    mine = [e for e in events if e.get("pid") == pid]
    nav = next((e["ts"] for e in mine if e.get("name") == "navigationStart"), None)
    start = min(e["ts"] for e in mine if e.get("ts"))
    # Trace time (µs) to wall clock: the page's time origin is its navigation start.
    to_ms = lambda ts: (ts - start) / 1000  # noqa: E731
    origin_ms = (marks["origin"] / 1000 - created) * 1000 if created else None
    print(f"console page: renderer pid {pid}; times in ms after its renderer's first trace event"
          + (f" (which came {to_ms(nav) if nav else 0:.0f} ms before navigation start)" if nav else ""))
    if origin_ms is not None:
        print(f"  window built -> page time origin: {origin_ms:.0f} ms")
    p = marks["paints"]
    base = to_ms(nav) if nav else 0
    for name in ("fcp", "lcp"):
        if p.get(name) is not None:
            print(f"  {name.upper()}: {base + p[name]:.0f}" + (f"  ({origin_ms + p[name]:.0f} after the window was built)" if origin_ms is not None else ""))
    print(f"  largest element: {p.get('lcpElement')}; candidates (ms after origin, px², element): {p.get('candidates')}")
    print(f"  Start Listening ready: {base + marks['listen']:.0f}")

    print("\nrequests (start -> end, ms):")
    sends = {}
    for e in sorted(mine, key=lambda e: e.get("ts", 0)):
        d = e.get("args", {}).get("data", {})
        if e.get("name") == "ResourceSendRequest":
            sends[d.get("requestId")] = (e["ts"], d.get("url", ""))
        elif e.get("name") == "ResourceFinish" and d.get("requestId") in sends:
            t0, url = sends.pop(d["requestId"])
            print(f"  {to_ms(t0):7.0f} -> {to_ms(e['ts']):7.0f}  {url[-90:]}")
    for rid, (t0, url) in sends.items():
        print(f"  {to_ms(t0):7.0f} ->  (open)  {url[-90:]}")

    # Main-thread time by kind: each complete event's own time (minus its children) under the
    # first kind that names it or an ancestor.
    main = sorted((e for e in mine if e.get("tid") == main_tid and e.get("ph") == "X" and "dur" in e),
                  key=lambda e: (e["ts"], -e["dur"]))
    totals = {}
    stack = []
    busy_until = 0
    tasks = []
    for e in main:
        while stack and stack[-1][0]["ts"] + stack[-1][0]["dur"] <= e["ts"]:
            stack.pop()
        kind = next((k for k, rx in KINDS if rx.search(e["name"])), None)
        inherited = next((k for _, k in reversed(stack) if k), None)
        own_kind = kind or inherited
        if stack:  # the time moves from the parent to this child
            parent_kind = stack[-1][1] or "other"
            totals[parent_kind] = totals.get(parent_kind, 0) - e["dur"]
        totals[own_kind or "other"] = totals.get(own_kind or "other", 0) + e["dur"]
        stack.append((e, own_kind))
        if e["name"] in ("RunTask", "ThreadControllerImpl::RunTask") and e["ts"] >= busy_until:
            tasks.append((e["ts"], e["dur"]))
            busy_until = e["ts"] + e["dur"]
    end = start + ((base + (p.get("lcp") or 0)) * 1000)
    print("\nconsole main thread, whole trace (ms): " + ", ".join(f"{k} {v / 1000:.1f}" for k, v in sorted(totals.items(), key=lambda kv: -kv[1])))
    busy = sum(min(ts + d, end) - ts for ts, d in tasks if ts < end)
    print(f"until LCP: main thread busy {busy / 1000:.0f} ms of {(end - start) / 1000:.0f}")
    print("tasks of 5 ms or more until LCP (start, ms long):")
    for ts, d in tasks:
        if ts < end and d >= 5000:
            print(f"  {to_ms(ts):7.0f}  {d / 1000:6.1f}")

    consumed = produced = 0
    for e in mine:
        a = e.get("args", {})
        data = a.get("data", a) if isinstance(a, dict) else {}
        if not isinstance(data, dict):
            continue
        if e.get("name") in ("v8.compile", "v8.compileModule", "V8.CompileModule") or "consumedCacheSize" in data or "producedCacheSize" in data:
            consumed += data.get("consumedCacheSize", 0) or 0
            produced += data.get("producedCacheSize", 0) or 0
    print(f"\ncompiled-code cache in the console's renderer: {consumed} bytes used from it, {produced} bytes produced for it")

    lookups = [e for e in mine if e.get("ph") == "X" and e["ts"] < end and e.get("name") in
               ("FontServiceThread::MatchFamilyName", "WebSandboxSupportLinux::GetWebFontRenderStyleForStrike")]
    families = sorted({e.get("args", {}).get("family_name", "") for e in lookups} - {""})
    print(f"system font lookups in the console's renderer until LCP: {len(lookups)}, {sum(e['dur'] for e in lookups) / 1000:.1f} ms"
          + (f" (families: {', '.join(families)})" if families else ""))


if __name__ == "__main__":
    main()
