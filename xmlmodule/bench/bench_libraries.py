#!/usr/bin/env python3
"""Measures the XML document module against xml.etree.ElementTree and lxml on one generated
document (about 20 MB by default) and prints medians, ratios, end-to-end totals and bytes per
Element.

Every measurement runs in a fresh interpreter of its own, and the runs are interleaved: round 1
runs each library once, then round 2, and so on; each figure is the median over the rounds.

Steps, timed one after the other in one process ("steps" run):
    load         parse the text (the module: load_string; the others build their tree here)
    build        first full tree of Python objects (the module: get_root; empty for the others)
    walk         visit every element in document order (lxml makes its Python objects here)
    search       every <item> element through '//item'; for the module the first search also
                 fills its map from parser nodes to Elements (and the map's native index)
    again        the same search a second time
The floor of the first search ("floor" run, the module alone): load, build and walk as in "steps",
then fill a dict of every Element by its hash value from a walk of the same tree in bare C (the
bench-only extension fill_floor, built beside the module in <package parent>/bench): the work the
first search must do before it can look anything up.
    floor        that fill
End to end, each in a process of its own:
    text->walk   load, build and a walk of every element ("walk" run; equals load+build+walk)
    text->found  the text to the first search's result, with nothing done before ("search" run)
Memory ("steps" run, resident set size after a collection):
    B/elem       growth over the loaded parse divided by the elements walked. For the module the
                 growth from load to build: its parser document (made by load) and its hash map
                 (filled by the first search) are not counted. For the others the growth from
                 the text to the parsed tree.
    peak MB      growth of the process's peak resident memory over the loaded text

Times are the process's CPU time (user and system, page faults included) by default: on a
shared machine it is far steadier than wall time and equals it for this single-threaded work on
an idle one. --clock wall measures wall time instead.

Usage: bench_libraries.py [--megabytes N] [--rounds N] [--clock cpu|wall] [--package-parent DIR]
                          [--baseline DIR]
  --package-parent  the folder holding pugixml_cython/ and bench/fill_floor (default: build/xmlmodule
                    of the repo)
  --baseline        another build's folder holding pugixml_cython/, run as one more library
                    ("baseline") in the same rounds, to compare a change with what it replaces
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LIBRARIES = ("pugixml_cython", "ElementTree", "lxml")
DEEP = 200_000

WORKER = r"""
import gc, json, resource, sys, time
library, run, arg, clock = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
now = time.process_time if clock == "cpu" else time.perf_counter
if run != "deep":
    with open(arg, encoding="utf-8") as f:
        text = f.read()
page = resource.getpagesize()

def rss():
    gc.collect()
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * page

times, memory = {}, {}
def timed(name, fn):
    start = now()
    result = fn()
    times[name] = now() - start
    return result

if library in ("pugixml_cython", "baseline"):
    import pugixml_cython.pugixml as px
    doc = px.Document()
    load = lambda: doc.load_string(text)
    build = doc.get_root
    walk = lambda root: sum(1 for _ in root.walk())
    search = lambda root: doc.xpath_findall("//item")
elif library == "ElementTree":
    import xml.etree.ElementTree as ET
    load = lambda: ET.fromstring(text)
    build = None
    walk = lambda root: sum(1 for _ in root.iter())
    search = lambda root: root.findall(".//item")
else:
    from lxml import etree
    load = lambda: etree.fromstring(text)
    build = None
    walk = lambda root: sum(1 for _ in root.iter())
    search = lambda root: root.xpath("//item")

gc.collect()
base_peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
before = rss()
result = {}
if run == "steps":
    root = timed("load", load)
    loaded = rss()
    if build:
        root = timed("build", build)
    else:
        times["build"] = 0.0  # built while parsing
    built = rss()
    count = timed("walk", lambda: walk(root))
    items = timed("search", lambda: search(root))
    timed("again", lambda: search(root))
    grown = built - (loaded if build else before)
    result = {"elements": count, "items": len(items), "bytes_per_element": grown / count,
              "peak_mb": (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base_peak) / 1024}
elif run == "walk":
    start = now()
    root = load()
    root = build() if build else root
    walk(root)
    times["text->walk"] = now() - start
elif run == "floor":
    import fill_floor
    root = load()
    root = build()
    walk(root)
    found = timed("floor", lambda: fill_floor.fill(root))
    result = {"floor_entries": len(found)}
elif run == "search":
    start = now()
    root = load()
    if build:
        search(None)  # the search itself needs the tree and builds it
    else:
        search(root)
    times["text->found"] = now() - start
else:  # the deep document (its depth in place of a path), the module alone
    depth = int(arg)
    doc = px.Document()
    doc.load_string("<a>" * depth + "<leaf>end</leaf>" + "</a>" * depth)
    root = timed("deep build", doc.get_root)
    timed("deep walk", lambda: sum(1 for _ in root.walk()))
    timed("deep xpath", lambda: doc.xpath_find("//leaf"))
print(json.dumps({"times": times, **result}))
"""


def generate(path, megabytes):
    target = megabytes * 1024 * 1024
    written = 0
    n = 0
    with open(path, "w", encoding="utf-8") as f:
        f.write("<catalog>\n")
        while written < target:
            chunk = []
            for _ in range(1000):
                n += 1
                chunk.append(
                    f'<item id="{n}" kind="k{n % 7}"><name>Item {n} – ünïcode</name>'
                    f"<price currency=\"EUR\">{n % 997}.{n % 100:02d}</price>"
                    f"<tags><tag>t{n % 13}</tag><tag>t{n % 17}</tag></tags>"
                    f"<note><![CDATA[raw <{n}>]]></note></item>\n")
            block = "".join(chunk)
            f.write(block)
            written += len(block.encode("utf-8"))
        f.write("</catalog>\n")
    return n


def run(library, kind, path, package_parents, clock):
    parent = package_parents[library == "baseline"]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([parent, os.path.join(parent, "bench")]))
    out = subprocess.run([sys.executable, "-c", WORKER, library, kind, path, clock], env=env,
                         capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def measure(path, rounds, libraries, package_parents, clock):
    """Medians over interleaved rounds: {library: {figure: median}}."""
    samples = {lib: {} for lib in libraries}
    for r in range(rounds):
        print(f"round {r + 1} of {rounds} ...", flush=True)
        for kind in ("steps", "floor", "walk", "search", "deep"):
            for lib in libraries:
                if kind == "deep" and lib not in ("pugixml_cython", "baseline"):
                    continue
                if kind == "floor" and lib != "pugixml_cython":
                    continue
                out = run(lib, kind, str(DEEP) if kind == "deep" else path, package_parents, clock)
                for name, value in out["times"].items():
                    samples[lib].setdefault(name, []).append(value)
                for name in ("elements", "items", "bytes_per_element", "peak_mb", "floor_entries"):
                    if name in out:
                        samples[lib].setdefault(name, []).append(out[name])
    return {lib: {k: statistics.median(v) for k, v in figures.items()}
            for lib, figures in samples.items()}


def report(results, clock):
    ours, et, lx = (results[lib] for lib in LIBRARIES)
    for r in results.values():
        r["load+build"] = r["load"] + r["build"]
        r["load+build+walk"] = r["load+build"] + r["walk"]
    print("\nelements walked: " + ", ".join(f"{lib} {r['elements']:.0f}" for lib, r in results.items()))
    print("  (the module keeps CDATA sections as Elements, so it counts more; the items found agree)"
          if len({r["items"] for r in results.values()}) == 1
          else "  warning: the libraries disagree on the number of items found")
    columns = ["load", "build", "walk", "search", "again", "text->walk", "text->found"]
    print(f"\nmedians in seconds ({clock} time)\n{'library':<16}" + "".join(f"{c:>12}" for c in columns) +
          f"{'B/elem':>9}{'peak MB':>9}")
    for lib, r in results.items():
        print(f"{lib:<16}" + "".join(f"{r[c]:>12.3f}" for c in columns) +
              f"{r['bytes_per_element']:>9.0f}{r['peak_mb']:>9.0f}")

    def goal(label, mine, theirs, unit="s"):
        ratio = theirs / mine
        verdict = "met" if ratio >= 1 else "missed"
        print(f"  {label:<52}{mine:>9.3f}{unit} vs {theirs:>8.3f}{unit}  ratio {ratio:5.2f}x  {verdict}")

    print("\ngoals (ratio = other library / module; 1 or more means the goal is met)")
    goal("load + first full build vs ElementTree parse", ours["load+build"], et["load"])
    goal("load + build + walk vs lxml parse + walk", ours["load+build+walk"], lx["load+build+walk"])
    goal("first //item search (with its map fill) vs lxml", ours["search"], lx["search"])
    goal("repeated search vs ElementTree", ours["again"], et["again"])
    goal("repeated search vs lxml", ours["again"], lx["again"])
    goal("text -> first search result vs ElementTree", ours["text->found"], et["text->found"])
    goal("text -> first search result vs lxml", ours["text->found"], lx["text->found"])
    goal("text -> walk finished vs ElementTree", ours["text->walk"], et["text->walk"])
    goal("text -> walk finished vs lxml", ours["text->walk"], lx["text->walk"])
    print(f"  {'bytes per element vs ElementTree':<52}{ours['bytes_per_element']:>9.0f}B  vs "
          f"{et['bytes_per_element']:>8.0f}B  ratio {et['bytes_per_element'] / ours['bytes_per_element']:5.2f}x  "
          f"{'met' if ours['bytes_per_element'] <= et['bytes_per_element'] else 'missed'}")
    print(f"\nthe first search against its floor (a bare C fill of the same dict, {ours['floor_entries']:.0f} "
          "entries, from a walk of the same tree)")
    fill = ours["search"] - ours["again"]
    print(f"  {'first //item search / floor':<52}{ours['search']:>9.3f}s vs {ours['floor']:>8.3f}s  ratio "
          f"{ours['search'] / ours['floor']:5.2f}x")
    print(f"  {'its map fill (first search - repeated) / floor':<52}{fill:>9.3f}s vs {ours['floor']:>8.3f}s  ratio "
          f"{fill / ours['floor']:5.2f}x")
    print("\nother ratios (other library / module)")
    for lib in ("ElementTree", "lxml"):
        r = results[lib]
        parts = [f"{s} {r[s] / ours[s]:.2f}x" for s in ("load", "walk", "search", "again")]
        parts.append(f"peak memory {r['peak_mb'] / ours['peak_mb']:.2f}x")
        print(f"  {lib:<12} " + ", ".join(parts))
    if "baseline" in results:
        base = results["baseline"]
        print("  baseline     " + ", ".join(
            f"{s} {base[s] / ours[s]:.2f}x" for s in ("load", "build", "search", "load+build+walk",
                                                     "text->walk", "text->found")) +
              f", bytes per element {base['bytes_per_element'] / ours['bytes_per_element']:.2f}x, "
              f"peak memory {base['peak_mb'] / ours['peak_mb']:.2f}x")
    for lib in ("pugixml_cython", "baseline"):
        if lib in results:
            r = results[lib]
            print(f"\n{DEEP:,}-deep document ({lib}): build {r['deep build']:.3f} s, "
                  f"walk {r['deep walk']:.3f} s, xpath_find('//leaf') {r['deep xpath']:.3f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--package-parent", default=os.path.join(REPO, "build", "xmlmodule"))
    parser.add_argument("--baseline")
    parser.add_argument("--clock", choices=("cpu", "wall"), default="cpu")
    args = parser.parse_args()
    libraries = LIBRARIES + (("baseline",) if args.baseline else ())
    parents = [os.path.abspath(args.package_parent), os.path.abspath(args.baseline or ".")]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.xml")
        items = generate(path, args.megabytes)
        size = os.path.getsize(path) / 1024 / 1024
        print(f"document: {size:.1f} MB, {items} items; {args.rounds} interleaved rounds")
        results = measure(path, args.rounds, libraries, parents, args.clock)
    report(results, args.clock)


if __name__ == "__main__":
    main()
