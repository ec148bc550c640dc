#!/usr/bin/env python3
"""Prints the table of bench/goals.txt from the JSON results of benchmark programs.

    report_table.py GOALS RESULTS_DIR [RESULTS_DIR ...]

Each results folder holds one PROGRAM.json per benchmark program (Google Benchmark's JSON output)
from one run. With several folders (repeated runs) every row gives the median of its runs' ratios,
and the figure and peer of the run that gave it. Rows of programs that are in none of the folders
are left out (and counted). Exits 1 when a row could not be worked out (its benchmark or counter is
missing, or failed), 0 otherwise; missed goals are a result, not a failure.
"""

import json
import math
import os
import re
import statistics
import sys

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
SUFFIXES = re.compile(r"(/(real_time|manual_time|iterations:\d+))+$")


class RowError(Exception):
    pass


def load_run(folder):
    """{program: {benchmark name without run suffixes: benchmark record}} of one run."""
    run = {}
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".json"):
            continue
        program = entry[: -len(".json")]
        try:
            with open(os.path.join(folder, entry), encoding="utf-8") as handle:
                document = json.load(handle)
        except (OSError, ValueError) as error:
            run[program] = RowError("%s: unreadable results (%s)" % (entry, error))
            continue
        benchmarks = {}
        for record in document.get("benchmarks", []):
            if record.get("run_type", "iteration") != "iteration":
                continue
            # A benchmark timed by the wall clock (its own threads, or a time it measures itself) is
            # taken by that time; any other by its CPU time, as Google Benchmark reports it first,
            # which other programs on the machine disturb least.
            wall = re.search(r"/(real_time|manual_time)$", record["name"]) is not None
            record["figure_time"] = record["real_time"] if wall else record["cpu_time"]
            benchmarks[SUFFIXES.sub("", record["name"])] = record
        run[program] = benchmarks
    return run


def benchmark(run, program, name):
    benchmarks = run.get(program)
    if benchmarks is None:
        raise RowError("%s did not run" % program)
    if isinstance(benchmarks, RowError):
        raise benchmarks
    record = benchmarks.get(name)
    if record is None:
        raise RowError("%s has no benchmark %s" % (program, name))
    if record.get("error_occurred"):
        raise RowError("%s failed: %s" % (name, record.get("error_message", "")))
    return record


def parse_value(text):
    """(value, unit or None) of '12', '12[ms]'."""
    match = re.fullmatch(r"([-+0-9.eE]+)(?:\[(ns|us|ms|s)\])?", text)
    if match is None:
        raise RowError("bad value %r in the goals file" % text)
    unit = match.group(2)
    value = float(match.group(1))
    return (value * UNITS[unit], "ns") if unit else (value, None)


def resolve(run, program, reference, default_name):
    """(value, kind, label) of one reference; kind "ns" for a time, None for a plain number."""
    if reference.startswith("="):
        value, kind = parse_value(reference[1:])
        return value, kind, "limit"
    name, _, counter = reference.partition("@")
    name = name or default_name
    if name is None:
        raise RowError("%r names no benchmark" % reference)
    record = benchmark(run, program, name)
    if not counter:
        return record["figure_time"] * UNITS[record["time_unit"]], "ns", name
    match = re.fullmatch(r"([A-Za-z0-9_/.]+)(?:\[(ns|us|ms|s)\])?", counter)
    if match is None:
        raise RowError("bad counter %r in the goals file" % reference)
    key, unit = match.groups()
    if key not in record:
        raise RowError("%s reports no counter %s" % (name, key))
    value = float(record[key])
    return (value * UNITS[unit], "ns", key) if unit else (value, None, key)


def goal_bounds(run, program, goal, figure_name):
    """(low, high) the ratio must lie within; either may be None."""

    def bound(text):
        if text.startswith("@"):
            return resolve(run, program, text, figure_name)[0]
        return parse_value(text)[0]

    if goal.startswith("<="):
        return None, bound(goal[2:])
    if goal.startswith(">="):
        return bound(goal[2:]), None
    low, separator, high = goal.partition("..")
    if not separator:
        raise RowError("bad goal %r in the goals file" % goal)
    return bound(low), bound(high)


def show(value, kind):
    if value is None:
        return "-"
    if kind == "ns":
        for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
            if abs(value) >= scale:
                return "%.4g %s" % (value / scale, unit)
        return "%.4g ns" % value
    return "%.4g" % value


def show_goal(low, high):
    if low is not None and high is not None:
        return "%g..%g" % (low, high)
    return ("<= %g" % high) if high is not None else (">= %g" % low)


def evaluate(run, row):
    """One run's (figure text, peer text, ratio, low, high) of a goals row."""
    program, figure, peer, ratio, goal = row
    figure_name = figure.partition("@")[0]
    figure_value, figure_kind, _ = resolve(run, program, figure, None)
    peer_text = "-"
    peer_value = None
    if peer != "-":
        peer_value, peer_kind, peer_label = resolve(run, program, peer, figure_name)
        shown_label = peer_label if peer_label != "limit" else "limit"
        peer_text = "%s %s" % (shown_label, show(peer_value, peer_kind))
    if ratio == "/":
        if peer_value is None:
            raise RowError("a ratio of figure over peer without a peer")
        if peer_value == 0:
            raise RowError("the peer is 0")
        ratio_value = figure_value / peer_value
    elif ratio == "-":
        ratio_value = figure_value
    else:
        ratio_value = resolve(run, program, ratio, figure_name)[0]
    low, high = goal_bounds(run, program, goal, figure_name)
    return show(figure_value, figure_kind), peer_text, ratio_value, low, high


def read_goals(path):
    rows = []
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 5:
                sys.exit("%s:%d: five fields expected, %d found" % (path, number, len(fields)))
            rows.append(tuple(fields))
    return rows


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    rows = read_goals(argv[1])
    runs = [load_run(folder) for folder in argv[2:]]
    table = []
    broken = 0
    not_run = 0
    counts = {"yes": 0, "no": 0}
    for row in rows:
        program, figure = row[0], row[1]
        if all(program not in run for run in runs):
            not_run += 1
            continue
        results = []
        error = None
        for run in runs:
            try:
                results.append(evaluate(run, row))
            except RowError as failure:
                error = str(failure)
        name = figure.split("@")[0] + ("" if "@" not in figure else " " + figure.split("@")[1].split("[")[0])
        if not results:
            broken += 1
            table.append((name, "-", error, "-", row[4], "error"))
            continue
        ratios = [result[2] for result in results]
        median = statistics.median_low(ratios)
        figure_text, peer_text, ratio_value, low, high = results[ratios.index(median)]
        met = (low is None or ratio_value >= low) and (high is None or ratio_value <= high)
        if math.isnan(ratio_value):
            met = False
        counts["yes" if met else "no"] += 1
        ratio_text = "%.3g" % ratio_value
        if len(ratios) > 1:
            ratio_text += " (%.3g-%.3g)" % (min(ratios), max(ratios))
        table.append((name, figure_text, peer_text, ratio_text, show_goal(low, high), "yes" if met else "NO"))

    header = ("benchmark", "figure", "peer or limit", "ratio", "goal", "met")
    widths = [max(len(str(line[i])) for line in table + [header]) for i in range(len(header))]
    for line in [header, tuple("-" * width for width in widths)] + table:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(line, widths)).rstrip())
    print()
    runs_text = "%d run%s" % (len(runs), "" if len(runs) == 1 else "s, medians")
    summary = "%d goals met, %d missed, %d not worked out" % (counts["yes"], counts["no"], broken)
    if not_run:
        summary += ", %d of programs that did not run" % not_run
    print("%s (%s)" % (summary, runs_text))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
