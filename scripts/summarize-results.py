#!/usr/bin/env python3
"""Sums the JUnit XML files every suite wrote and prints the closing line.

A suite that exited non-zero without reporting a failure of its own counts as one failure,
so a crash or a build error can never pass unnoticed.
"""
import pathlib
import sys
import xml.etree.ElementTree as ET


def count(path):
    passed = failed = skipped = 0
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as err:
        print(f"  unreadable result file {path.name}: {err}")
        return 0, 1, 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
            print(f"  FAILED {case.get('classname', '')}::{case.get('name', '')}")
        elif case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def main():
    results = pathlib.Path(sys.argv[1])
    total_passed = total_failed = total_skipped = 0
    for suite_dir in sorted(p for p in results.iterdir() if p.is_dir()):
        passed = failed = skipped = 0
        for xml in sorted(suite_dir.rglob("*.xml")):
            p, f, s = count(xml)
            passed, failed, skipped = passed + p, failed + f, skipped + s
        code_file = suite_dir / "exit-code"
        code = int(code_file.read_text().strip() or "0") if code_file.exists() else 0
        if code != 0 and failed == 0:
            failed += 1
            print(f"  FAILED suite {suite_dir.name} exited with code {code}")
        print(f"suite {suite_dir.name}: {passed} passed, {failed} failed, {skipped} skipped")
        total_passed += passed
        total_failed += failed
        total_skipped += skipped
    line = f"{total_passed} passed, {total_failed} failed"
    if total_skipped:
        line += f", {total_skipped} skipped"
    print(line)
    return 1 if total_failed or total_passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
