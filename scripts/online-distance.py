#!/usr/bin/env python3
"""How far from where its owner sees it each machine draws the other's character, online.

Two `pimlox` processes of a build meet by quick match on loopback, as the online program tests start
them, and both run right and left, hopping, for about a minute, each writing a Report every frame.
Both processes' reports are stamped on the machine's one monotonic clock, so for every report of
one machine the owner's own drawn place of its character is taken at that same instant, between the
owner's two reports around it (a frame apart), and compared with where the viewer draws it. It
prints the distance's median, 95th percentile and largest value in cells, both ways together and
each way alone.

    scripts/online-distance.py [--loss 0.3] [--seconds 60] [--program build/release/pimlox]

PIMLOX_NET_LOSS drops that share of the datagrams each process receives. The figures hang on how
fast the frames run: measure on a quiet machine, and compare runs made under the same load.
"""
import argparse
import bisect
import math
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time

FRAME = 1.0 / 60.0


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def real_time(seconds):
    return "RealTime(%f)\n" % seconds


def press(key):
    return "KeyDown(%s)\n" % key + real_time(0.1) + "KeyUp(%s)\n" % key + real_time(0.05)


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
    quick_match = press("return") + real_time(1.0) + press("down") + press("down") + press("return")
    return real_time(1.0) + press("space") + real_time(2.5) + "AwaitSound(60)\n" + press("space") + \
        real_time(4.0) + quick_match + "AwaitState(8 25)\nAwaitState(3 20)\nAwaitPlay(40)\n" + play + real_time(3.0)


def run_pair(program, root, folder, loss, seconds):
    net = folder / "net"
    net.mkdir()
    machines = []
    for name in ("host", "guest"):
        home = folder / name
        (home / "user" / "pimlox").mkdir(parents=True)
        (home / "home").mkdir()
        os.symlink(net, home / "user" / "pimlox" / "net")
        (home / "user" / "pimlox" / "usersettings.bin").write_bytes(b"\x01\x01\x00")
        (home / "run.txt").write_text(script(home / "report.txt", seconds))
        machines.append({"home": home, "port": free_port()})
    processes = []
    for index, (role, machine) in enumerate(zip(("server", "client"), machines)):
        peer = machines[1 - index]
        env = dict(os.environ, XDG_DATA_HOME=str(machine["home"] / "user"), HOME=str(machine["home"] / "home"),
                   PIMLOX_ROOT=root, PIMLOX_NET_ADDRESS="127.0.0.1:%d" % machine["port"],
                   PIMLOX_NET_PEERS="127.0.0.1:%d" % peer["port"], PIMLOX_NET_LOSS=str(loss),
                   SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", LANG="en_US.UTF-8",
                   PIMLOX_RANDOM_SEED="7")
        output = open(machine["home"] / "output.txt", "w")
        processes.append(subprocess.Popen([program, "@" + str(machine["home"] / "run.txt"), role], env=env,
                                          stdout=output, stderr=subprocess.STDOUT))
        if index == 0:
            end = time.monotonic() + 120
            while not any(p.is_file() and p.name.isdigit() for p in net.rglob("*")) and time.monotonic() < end:
                time.sleep(0.05)
    for process in processes:
        if process.wait(timeout=seconds + 240) != 0:
            sys.exit("online-distance: a program failed; see %s" % folder)
    return [m["home"] / "report.txt" for m in machines]


# Each report's time and the drawn places of the characters by index ("shown <id> <index> <x> <y>").
def read_reports(path):
    reports = []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "report":
            reports.append((float(words[2]), {}))
        elif words[0] == "shown" and reports:
            reports[-1][1][int(words[2])] = (float(words[3]), float(words[4]))
    return [r for r in reports if len(r[1]) == 2]


def place_at(reports, times, at, index):
    i = bisect.bisect_left(times, at)
    if i == 0 or i >= len(reports):
        return None
    (t0, a), (t1, b) = reports[i - 1], reports[i]
    # Only between reports of neighbouring frames: a gap (a load, a stall) says nothing of between.
    if t1 - t0 > 4 * FRAME:
        return None
    f = (at - t0) / (t1 - t0)
    return (a[index][0] + f * (b[index][0] - a[index][0]), a[index][1] + f * (b[index][1] - a[index][1]))


def distances(viewer, owner, index):
    times = [r[0] for r in owner]
    out = []
    for at, shown in viewer:
        own = place_at(owner, times, at, index)
        if own is not None:
            out.append(math.hypot(shown[index][0] - own[0], shown[index][1] - own[1]))
    return sorted(out)


def quantile(values, q):
    return values[min(len(values) - 1, int(q * len(values)))] if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--loss", type=float, default=0.3)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--program", default="build/release/pimlox")
    parser.add_argument("--root", default=None, help="the staged data (default: data beside the program)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    root = os.path.abspath(args.root or os.path.join(os.path.dirname(program), "data"))
    folder = pathlib.Path(tempfile.mkdtemp(prefix="pimlox-distance-"))
    host_path, guest_path = run_pair(program, root, folder, args.loss, args.seconds)
    host, guest = read_reports(host_path), read_reports(guest_path)
    # The host plays character 0, the guest character 1.
    ways = {"guest's character on the host": distances(host, guest, 1),
            "host's character on the guest": distances(guest, host, 0)}
    both = sorted(ways["guest's character on the host"] + ways["host's character on the guest"])
    if not both:
        sys.exit("online-distance: no two reports to compare; see %s" % folder)
    print("loss %.2f, %d instants: p50 %.2f, p95 %.2f, largest %.2f cells" %
          (args.loss, len(both), quantile(both, 0.5), quantile(both, 0.95), both[-1]))
    for way, values in ways.items():
        print("  %s: p95 %.2f cells over %d instants" % (way, quantile(values, 0.95), len(values)))
    shutil.rmtree(folder)


if __name__ == "__main__":
    main()
