#!/usr/bin/env python3
"""Where the build's and the tests' time goes, so that a change to either can
be compared with the run before it.

  scripts/buildtimes.py [BUILD_DIR]

The build's share comes from .ninja_log (each step's duration, summed by the
source folder it belongs to; a step is one process on one core, so the sum is
close to the processor time when the machine was not overloaded). The tests'
share comes from ctest's own cost file (each test's last duration), summed by
the test program that runs it. Run it after `./test.sh`.
"""

import json
import os
import subprocess
import sys
from collections import defaultdict


def folder_of(output):
    # "tests/CMakeFiles/forms_tests.dir/forms/x.cpp.o" counts under tests/forms
    # (and so does "tests/CMakeFiles/forms_ui_tests.dir/Unity/unity_0_cxx.cxx.o"),
    # "data/CMakeFiles/qvdata.dir/__/generated/a.cpp.o" under generated.
    parts = output.replace("\\", "/").split("/")
    if "__" in parts and "generated" in parts:
        return "generated"
    if parts[0] == "tests" and ".dir" in output:
        after = output.split(".dir/", 1)[1].split("/")
        if after[0] == "Unity":
            # A batch of several files counts under its program's folder.
            program = output.split(".dir/", 1)[0].rsplit("/", 1)[-1]
            return "tests/" + program.removesuffix("_tests").removesuffix("_ui")
        return "tests/" + after[0] if len(after) > 1 else "tests"
    return parts[0] if len(parts) > 1 else "(top)"


def build_steps(build_dir):
    """Last run of each output, as ninja keeps it: {output: seconds}."""
    steps = {}
    path = os.path.join(build_dir, ".ninja_log")
    with open(path) as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, _, output = int(fields[0]), int(fields[1]), fields[2], fields[3]
            # One command may write several outputs: count it once, by hash.
            steps[(fields[4], output)] = (end - start) / 1000.0
    seen = {}
    for (command_hash, output), seconds in steps.items():
        if command_hash not in seen:
            seen[command_hash] = (output, seconds)
    return [v for v in seen.values()]


def test_programs(build_dir):
    """{test name: program file name} from ctest's own listing."""
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                             capture_output=True, text=True, check=True).stdout
    programs = {}
    for test in json.loads(listing).get("tests", []):
        command = test.get("command") or ["?"]
        programs[test["name"]] = os.path.basename(command[0])
    return programs


def test_costs(build_dir):
    """{test name: seconds} of each test's last run."""
    costs = {}
    path = os.path.join(build_dir, "Testing", "Temporary", "CTestCostData.txt")
    if not os.path.exists(path):
        return costs
    with open(path) as data:
        for line in data:
            if line.startswith("---"):
                break
            fields = line.split()
            if len(fields) >= 3:
                try:
                    costs[fields[0]] = float(fields[2])
                except ValueError:
                    pass
    return costs


def table(title, rows, total_label):
    print(title)
    total = sum(seconds for _, seconds, _ in rows)
    for name, seconds, count in sorted(rows, key=lambda r: -r[1]):
        print(f"  {name:<40} {seconds / 60:8.1f} min  {count:6d}")
    print(f"  {total_label:<40} {total / 60:8.1f} min")
    return total


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("QV_BUILD_DIR", "build")
    by_folder = defaultdict(lambda: [0.0, 0])
    for output, seconds in build_steps(build_dir):
        entry = by_folder[folder_of(output)]
        entry[0] += seconds
        entry[1] += 1
    build_total = table("Build, processor minutes by folder (steps)",
                        [(k, v[0], v[1]) for k, v in by_folder.items()], "build in all")

    costs = test_costs(build_dir)
    tests_total = 0.0
    if costs:
        programs = test_programs(build_dir)
        by_program = defaultdict(lambda: [0.0, 0])
        for name, seconds in costs.items():
            entry = by_program[programs.get(name, "(gone)")]
            entry[0] += seconds
            entry[1] += 1
        print()
        tests_total = table("Tests, processor minutes by program (tests)",
                            [(k, v[0], v[1]) for k, v in by_program.items()], "tests in all")
    print()
    print(f"Build plus tests: {(build_total + tests_total) / 60:.1f} processor minutes")


if __name__ == "__main__":
    main()
