#!/usr/bin/env python3
"""Measures the XML document module against xml.etree.ElementTree and lxml on one generated
document (about 20 MB by default) and prints the timings, peak memory and ratios.

Each library runs in a subprocess of its own, so their memory peaks do not mix:
    load         parse the text
    build        first full tree of Python objects (the module: get_root; the others build
                 while parsing, so this step is empty for them)
    walk         visit every element in document order
    findall      every <item> element through an XPath-like search ('//item'); for the module
                 the first search also fills its map from parser nodes to Elements
    again        the same search a second time
    peak MB      growth of the process's peak resident memory over the loaded text

Usage: bench_libraries.py [--megabytes N] [--package-parent DIR]
  --package-parent  the folder holding pugixml_cython/ (default: build/xmlmodule of the repo)
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

WORKER = r"""
import gc, json, resource, sys, time
library, path = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    text = f.read()
gc.collect()
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
times = {}
def timed(name, fn):
    start = time.perf_counter()
    result = fn()
    times[name] = time.perf_counter() - start
    return result

if library == "pugixml_cython":
    import pugixml_cython.pugixml as px
    doc = px.Document()
    timed("load", lambda: doc.load_string(text))
    root = timed("build", doc.get_root)
    count = timed("walk", lambda: sum(1 for _ in root.walk()))
    items = timed("findall", lambda: doc.xpath_findall("//item"))
    timed("again", lambda: doc.xpath_findall("//item"))
elif library == "ElementTree":
    import xml.etree.ElementTree as ET
    root = timed("load", lambda: ET.fromstring(text))
    timed("build", lambda: root)
    count = timed("walk", lambda: sum(1 for _ in root.iter()))
    items = timed("findall", lambda: root.findall(".//item"))
    timed("again", lambda: root.findall(".//item"))
else:
    from lxml import etree
    root = timed("load", lambda: etree.fromstring(text))
    timed("build", lambda: root)
    count = timed("walk", lambda: sum(1 for _ in root.iter()))
    items = timed("findall", lambda: root.xpath("//item"))
    timed("again", lambda: root.xpath("//item"))
peak = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) / 1024
print(json.dumps({"times": times, "elements": count, "items": len(items), "peak_mb": peak}))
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


def run(library, path, package_parent):
    env = dict(os.environ, PYTHONPATH=package_parent)
    out = subprocess.run([sys.executable, "-c", WORKER, library, path], env=env,
                         capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=20)
    parser.add_argument("--package-parent", default=os.path.join(REPO, "build", "xmlmodule"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.xml")
        items = generate(path, args.megabytes)
        size = os.path.getsize(path) / 1024 / 1024
        print(f"document: {size:.1f} MB, {items} items")
        results = {}
        for library in ("pugixml_cython", "ElementTree", "lxml"):
            print(f"running {library} ...", flush=True)
            results[library] = run(library, path, os.path.abspath(args.package_parent))
    # The module also keeps CDATA sections as Elements, so only the item counts must agree.
    print("elements walked: " + ", ".join(f"{lib} {r['elements']}" for lib, r in results.items()))
    if len({r["items"] for r in results.values()}) != 1:
        print("warning: the libraries disagree on the number of items found")
    steps = ["load", "build", "walk", "findall", "again"]
    header = f"{'library':<16}" + "".join(f"{s + ' s':>11}" for s in steps) + f"{'total s':>11}{'peak MB':>10}"
    print(header)
    ours = results["pugixml_cython"]
    for lib, r in results.items():
        total = sum(r["times"].values())
        print(f"{lib:<16}" + "".join(f"{r['times'][s]:>11.3f}" for s in steps) +
              f"{total:>11.3f}{r['peak_mb']:>10.0f}")
    print("\nratios (other library / pugixml_cython; above 1 means the module is faster or smaller)")
    our_total = sum(ours["times"].values())
    for lib in ("ElementTree", "lxml"):
        r = results[lib]
        parts = []
        for s in ("load", "walk", "findall", "again"):
            parts.append(f"{s} {r['times'][s] / ours['times'][s]:.2f}x")
        parts.append(f"load+build {(r['times']['load'] + r['times']['build']) / (ours['times']['load'] + ours['times']['build']):.2f}x")
        parts.append(f"total {sum(r['times'].values()) / our_total:.2f}x")
        parts.append(f"peak memory {r['peak_mb'] / ours['peak_mb']:.2f}x")
        print(f"  {lib:<12} " + ", ".join(parts))


if __name__ == "__main__":
    main()
