#!/usr/bin/env python3
"""How far from where its owner sees it each machine draws the other's character, online.

Two `pimlox` processes of a build meet by quick match on loopback, as the online program tests start
them, and both run right and left, hopping, for about a minute, each writing a Report every frame.
Both processes' reports are stamped on the machine's one monotonic clock, so for every report of
one machine the owner's own drawn place of its character is taken at that same instant, between the
owner's two reports around it (a frame apart), and compared with where the viewer draws it. It
prints the distance's median, 95th percentile and largest value in cells, both ways together and
each way alone, and the same figures for the characters' server boxes behind the drawn places.

    scripts/online-distance.py [--loss 0.3] [--seconds 60] [--runs 1] [--keep] [--program build/release/pimlox]

PIMLOX_NET_LOSS drops that share of the datagrams each process receives. The figures hang on how
fast the frames run: measure on a quiet machine, and compare runs made under the same load.
"""
import argparse
import bisect
import math
import os
import pathlib
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from online_pair import real_time, run_pair  # noqa: E402

FRAME = 1.0 / 60.0


def script(report, seconds):
    # Frames of play with a report after each.
    def frames(duration):
        return (real_time(FRAME) + "Report(%s)\n" % report) * int(round(duration / FRAME))
    play = ""
    # Half a second right with a hop, a quarter standing, the same to the left: the characters stay
    # near the start, clear of the level's walls.
    for _ in range(int(seconds / 1.5)):
        for key in ("right", "left"):
            play += "KeyDown(%s)\nKeyDown(space)\n" % key + frames(0.3) + "KeyUp(space)\n" + frames(0.2) + \
                "KeyUp(%s)\n" % key + frames(0.25)
    return play + real_time(3.0)


# Each report's time, the drawn places of the characters by index ("shown <id> <index> <x> <y>") and
# the places of their server boxes ("place <id> 0 <x> <y>"), and whether the machine played online.
def read_reports(path):
    reports, online = [], False
    ids = {}
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "report":
            reports.append((float(words[2]), {}, {}))
        elif words[0] == "mode" and words[1] == "1":
            online = True
        elif words[0] == "shown" and reports:
            ids[words[1]] = int(words[2])
            reports[-1][1][int(words[2])] = (float(words[3]), float(words[4]))
        elif words[0] == "place" and words[2] == "0" and reports:
            reports[-1][2][words[1]] = (float(words[3]), float(words[4]))
    kept = []
    for at, shown, places in reports:
        if len(shown) == 2:
            boxes = {ids[i]: place for i, place in places.items() if i in ids}
            kept.append((at, shown, boxes if len(boxes) == 2 else None))
    return kept, online


def place_at(reports, times, at, index, kind):
    i = bisect.bisect_left(times, at)
    if i == 0 or i >= len(reports):
        return None
    (t0, a), (t1, b) = (reports[i - 1][0], reports[i - 1][kind]), (reports[i][0], reports[i][kind])
    # Only between reports of neighbouring frames: a gap (a load, a stall) says nothing of between.
    if t1 - t0 > 4 * FRAME or a is None or b is None:
        return None
    f = (at - t0) / (t1 - t0)
    return (a[index][0] + f * (b[index][0] - a[index][0]), a[index][1] + f * (b[index][1] - a[index][1]))


# kind 1: the drawn places; kind 2: the server boxes.
def distances(viewer, owner, index, kind=1):
    times = [r[0] for r in owner]
    out = []
    for report in viewer:
        own = place_at(owner, times, report[0], index, kind)
        if own is not None and report[kind] is not None:
            seen = report[kind][index]
            out.append(math.hypot(seen[0] - own[0], seen[1] - own[1]))
    return sorted(out)


def quantile(values, q):
    return values[min(len(values) - 1, int(q * len(values)))] if values else float("nan")


def measure(program, root, loss, seconds, keep):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="pimlox-distance-"))
    homes = run_pair(program, root, folder, lambda home: script(home / "report.txt", seconds),
                     env={"PIMLOX_NET_LOSS": str(loss)}, timeout=seconds + 240)
    (host, host_online), (guest, guest_online) = [read_reports(home / "report.txt") for home in homes]
    if not host_online or not guest_online:
        sys.exit("online-distance: the two programs did not meet online; see %s" % folder)
    # The host plays character 0, the guest character 1.
    ways = {"guest's character on the host": distances(host, guest, 1),
            "host's character on the guest": distances(guest, host, 0)}
    both = sorted(ways["guest's character on the host"] + ways["host's character on the guest"])
    boxes = sorted(distances(host, guest, 1, 2) + distances(guest, host, 0, 2))
    if not both:
        sys.exit("online-distance: no two reports to compare; see %s" % folder)
    print("loss %.2f, %d instants: p50 %.2f, p95 %.2f, largest %.2f cells" %
          (loss, len(both), quantile(both, 0.5), quantile(both, 0.95), both[-1]))
    for way, values in ways.items():
        print("  %s: p95 %.2f cells over %d instants" % (way, quantile(values, 0.95), len(values)))
    print("  the server boxes behind them: p50 %.2f, p95 %.2f cells" % (quantile(boxes, 0.5), quantile(boxes, 0.95)))
    if keep:
        print("  reports kept in %s" % folder)
    else:
        shutil.rmtree(folder)
    return quantile(both, 0.95)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--loss", type=float, default=0.3)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--runs", type=int, default=1, help="pairs run one after the other")
    parser.add_argument("--keep", action="store_true", help="keep the reports")
    parser.add_argument("--program", default="build/release/pimlox")
    parser.add_argument("--root", default=None, help="the staged data (default: data beside the program)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    root = os.path.abspath(args.root or os.path.join(os.path.dirname(program), "data"))
    figures = [measure(program, root, args.loss, args.seconds, args.keep) for _ in range(args.runs)]
    if len(figures) > 1:
        print("p95 over %d runs: median %.2f, %.2f-%.2f cells" %
              (len(figures), statistics.median(figures), min(figures), max(figures)))


if __name__ == "__main__":
    main()
