#!/usr/bin/env python3
"""Reads a CTest JUnit report (or a GoogleTest XML report) and prints "<label>: N passed, N failed[, N skipped]"; exits 1 when anything failed.

Each failed test is also named on stderr as "<label> failed test: <name>", for scripts/test's closing list.
Usage: ctest-junit-summary.py <label> <report.xml>
"""
import os
import sys
import xml.etree.ElementTree as ET

label, path = sys.argv[1], sys.argv[2]
if not os.path.exists(path):
    print(f"{label}: report {path} was not written", file=sys.stderr)
    print(f"{label}: 0 passed, 1 failed")
    sys.exit(1)
suite = ET.parse(path).getroot()
tests, failures, errors, skipped = (int(suite.get(k, 0)) for k in ("tests", "failures", "errors", "skipped"))
if suite.get("skipped") is None:  # GoogleTest's own report marks skipped cases one by one
    skipped = sum(1 for case in suite.iter("testcase") if case.get("result") == "skipped")
for case in suite.iter("testcase"):
    if case.get("status") == "fail" or case.find("failure") is not None or case.find("error") is not None:
        print(f"{label} failed test: {case.get('name')}", file=sys.stderr)
line = f"{label}: {tests - failures - errors - skipped} passed, {failures + errors} failed"
print(line + (f", {skipped} skipped" if skipped else ""))
sys.exit(1 if failures + errors else 0)
