#!/usr/bin/env python3
"""Where the build's and the tests' time goes, so that a change to either can
be compared with the run before it.

  scripts/buildtimes.py [--log LOG] [--top N] [BUILD_DIR]

The measure is a clean clone built with an empty compiler cache of its own,
the whole of ./test.sh timed by /usr/bin/time, on two cores as CI has them:

  git clone <repository> /tmp/qv-clean && cd /tmp/qv-clean
  export CCACHE_DIR=$(mktemp -d)    # a new empty folder: never clear a cache in use
  taskset -c 0,1 /usr/bin/time -v ./test.sh > test.log 2>&1
  scripts/buildtimes.py --log test.log

With --log it prints, from that log, the processor time (user + system, of
every process the run waited for), the wall time, and the build's and the
tests' shares of both (./test.sh prints its own processor time when the build
is done and when the tests are), then the longest tests the log names.

Without a log, and after it: the build's steps from .ninja_log (each step's
duration, summed by the source folder it belongs to; a step is one process on
one core, so the sum is close to the processor time when the machine was not
overloaded), the longest steps, and the tests' share from ctest's own cost
file (each test's last duration), summed by the test program that runs it.
"""

import argparse
import json
import os
import re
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


def seconds_of(text):
    """'1h2m3.5s', '2m3.5s', '1:02:03', '2:03.5' or '3.5' in seconds."""
    text = text.strip()
    if ":" in text:
        total = 0.0
        for part in text.split(":"):
            total = total * 60 + float(part)
        return total
    match = re.fullmatch(r"(?:(\d+)h)?(?:(\d+)m)?([\d.]+)s?", text)
    if not match:
        raise ValueError(text)
    hours, minutes, secs = match.groups()
    return int(hours or 0) * 3600 + int(minutes or 0) * 60 + float(secs)


def read_run_log(path):
    """What ./test.sh under /usr/bin/time -v printed: the totals, the marks
    test.sh sets after its build and its tests, and each test's duration."""
    run = {"marks": {}, "tests": []}
    lines = open(path, errors="replace").read().splitlines()
    for i, line in enumerate(lines):
        line = line.strip()
        if line.startswith("User time (seconds):"):
            run["user"] = float(line.split(":", 1)[1])
        elif line.startswith("System time (seconds):"):
            run["system"] = float(line.split(":", 1)[1])
        elif line.startswith("Elapsed (wall clock) time"):
            run["wall"] = seconds_of(line.rsplit(" ", 1)[1])
        elif line.startswith("Command being timed:"):
            run["command"] = line.split(":", 1)[1].strip().strip('"')
        # "Build done after 812 s; processor time (user, system):" and, on
        # the second line `times` prints, the waited-for programs' times.
        mark = re.match(r"(Build|Tests) done after (\d+) s; processor time", line)
        if mark and i + 2 < len(lines):
            children = lines[i + 2].split()
            if len(children) == 2:
                run["marks"][mark.group(1)] = (int(mark.group(2)), seconds_of(children[0]),
                                               seconds_of(children[1]))
        test = re.match(r"\d+/\d+ Test +#\d+: (\S+) \.+.*?([\d.]+) sec$", line)
        if test:
            run["tests"].append((test.group(1), float(test.group(2))))
    return run


def report_run(run, top):
    if "user" not in run:
        print("The log has no /usr/bin/time -v totals: run ./test.sh under /usr/bin/time -v")
        return
    cpu = run["user"] + run["system"]
    wall = run.get("wall", 0.0)
    print(f"Run: {run.get('command', '?')}")
    print(f"  processor time {cpu / 60:7.1f} min  (user {run['user']:.0f} s, system {run['system']:.0f} s)")
    print(f"  wall time      {wall / 60:7.1f} min")
    build = run["marks"].get("Build")
    if build:
        # The marks count only the programs test.sh itself waited for; the
        # totals of time -v add the shell's own time, a fraction of a second.
        build_cpu = build[1] + build[2]
        rest_cpu, rest_wall = max(cpu - build_cpu, 0.0), max(wall - build[0], 0.0)
        print(f"  build          {build_cpu / 60:7.1f} min processor ({100 * build_cpu / cpu:3.0f} %),"
              f" {build[0] / 60:6.1f} min wall ({100 * build[0] / wall if wall else 0:3.0f} %)")
        print(f"  tests          {rest_cpu / 60:7.1f} min processor ({100 * rest_cpu / cpu:3.0f} %),"
              f" {rest_wall / 60:6.1f} min wall ({100 * rest_wall / wall if wall else 0:3.0f} %)")
    else:
        print("  (no mark of the build's end in the log: an older test.sh)")
    if run["tests"]:
        print(f"Longest tests (of {len(run['tests'])}, seconds of wall time each)")
        for name, secs in sorted(run["tests"], key=lambda t: -t[1])[:top]:
            print(f"  {name:<60} {secs:8.1f} s")
    print()


def main():
    parser = argparse.ArgumentParser(description="Where the build's and the tests' time goes.")
    parser.add_argument("build_dir", nargs="?", default=os.environ.get("QV_BUILD_DIR", "build"))
    parser.add_argument("--log", help="the output of /usr/bin/time -v ./test.sh")
    parser.add_argument("--top", type=int, default=15, help="how many of the longest steps to list")
    args = parser.parse_args()
    build_dir = args.build_dir
    if args.log:
        report_run(read_run_log(args.log), args.top)
    steps = build_steps(build_dir)
    by_folder = defaultdict(lambda: [0.0, 0])
    for output, seconds in steps:
        entry = by_folder[folder_of(output)]
        entry[0] += seconds
        entry[1] += 1
    build_total = table("Build, processor minutes by folder (steps)",
                        [(k, v[0], v[1]) for k, v in by_folder.items()], "build in all")
    print()
    print(f"Longest build steps (of {len(steps)})")
    for output, seconds in sorted(steps, key=lambda s: -s[1])[:args.top]:
        print(f"  {output:<72} {seconds:6.1f} s")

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
