#!/usr/bin/env python3
"""Finds the processes of a ./test run that are still running and ends them.

Every process a run starts inherits VELTRANE_TEST_RUN=<run id> through its environment, so one that
outlives its suite is found however it was started and whoever its parent is now (often none: the
stand-in service of a browser test, reparented to init). This process and its ancestors are never
counted. With --junit the finding is written as one test case that fails when anything was left.

    test-leftovers.py --run ID [--junit FILE --name SUITE]
"""
import argparse
import os
import signal
import time
from xml.sax.saxutils import escape, quoteattr

GRACE_S = 5.0


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def ancestors():
    chain, pid = set(), os.getpid()
    while pid > 0 and pid not in chain:
        chain.add(pid)
        stat = read(f"/proc/{pid}/stat")
        if stat is None:
            break
        pid = int(stat.rsplit(b")", 1)[1].split()[1])
    return chain


def describe(pid):
    """(ppid, working folder, command line) of a running process; None when it is gone or a zombie."""
    stat = read(f"/proc/{pid}/stat")
    if stat is None:
        return None
    fields = stat.rsplit(b")", 1)[1].split()
    if fields[0] in (b"Z", b"X"):
        return None  # already ended; its parent reaps it
    try:
        cwd = os.readlink(f"/proc/{pid}/cwd")
    except OSError:
        cwd = "?"
    args = (read(f"/proc/{pid}/cmdline") or b"").replace(b"\0", b" ").decode("utf-8", "replace").strip()
    return int(fields[1]), cwd, args


def leftovers(run_id):
    marker = f"VELTRANE_TEST_RUN={run_id}".encode()
    mine = ancestors()
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in mine:
            continue
        environ = read(f"/proc/{entry}/environ")
        if environ is None or marker not in environ.split(b"\0"):
            continue
        info = describe(int(entry))
        if info is not None:
            found[int(entry)] = info
    return found


def end(pids):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        deadline = time.monotonic() + GRACE_S
        while time.monotonic() < deadline and any(describe(p) for p in pids):
            time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    parser.add_argument("--junit")
    parser.add_argument("--name", default="run")
    opts = parser.parse_args()

    found = leftovers(opts.run)
    lines = [f"pid {pid} (parent {ppid}) in {cwd}: {args}" for pid, (ppid, cwd, args) in sorted(found.items())]
    if found:
        print(f"{opts.name} left {len(found)} process(es) running; ending them:")
        for line in lines:
            print(f"  {line}")
        end(list(found))
    if opts.junit:
        case = f"{opts.name} leaves nothing running"
        body = ""
        if found:
            message = f"{len(found)} process(es) outlived the suite"
            body = f"<failure message={quoteattr(message)}>{escape(chr(10).join(lines))}</failure>"
        with open(opts.junit, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
            f.write(f'<testsuite name="leftovers" tests="1" failures="{1 if found else 0}">\n')
            f.write(f"  <testcase classname=\"leftovers\" name={quoteattr(case)}>{body}</testcase>\n</testsuite>\n")


if __name__ == "__main__":
    main()
