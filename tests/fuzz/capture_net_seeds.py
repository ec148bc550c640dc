#!/usr/bin/env python3
"""Captures the traffic of a real online session and keeps a sample of it as the network fuzz targets'
seeds.

Two `pimlox` processes of a release build meet by quick match on loopback, as the online program
tests start them, and play a few seconds of the first level, each host writing every packet it
receives (PIMLOX_NET_CAPTURE). From what they received this keeps, by kind, a few distinct packets:

- tests/fuzz/seeds/platform_fuzz_lobby_control: datagrams of the lobby control channel (2), whole;
- tests/fuzz/seeds/pimlox_fuzz_steam_packet: the members' packets of the other channels without the
  platform's header (the sender's user id and the Steam channel): the packet type, the time stamp
  and the message, as the lobby decodes them.

    tests/fuzz/capture_net_seeds.py build/release/pimlox build/release/data

Run it again when the wire form changes; `make fuzz-run` copies the folders into the corpus.
"""
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SEEDS = pathlib.Path(__file__).resolve().parent / "seeds"
# The platform's header in front of a member's packet: the sender's user id and the Steam channel.
HEADER = 9
# The most packets kept of one kind.
PER_KIND = 3


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def real_time(seconds):
    return "RealTime(%f)\n" % seconds


def press(key):
    return "KeyDown(%s)\n" % key + real_time(0.1) + "KeyUp(%s)\n" % key + real_time(0.05)


# From the splash screens to the play menu's quick match, then a level in play: a run right over
# the first steps, hopping, and a while of standing.
QUICK_MATCH = press("return") + real_time(1.0) + press("down") + press("down") + press("return")
PLAY = "KeyDown(right)\n" + (("KeyDown(space)\n" + real_time(0.3) + "KeyUp(space)\n" + real_time(0.45)) * 8) + \
    "KeyUp(right)\n" + real_time(4.0)
SCRIPT = real_time(1.0) + press("space") + real_time(2.5) + "AwaitSound(60)\n" + press("space") + real_time(4.0) + \
    QUICK_MATCH + "AwaitState(8 25)\nAwaitState(3 20)\nAwaitPlay(40)\n" + PLAY


def holds_room(net):
    return any(p.is_file() and p.name.isdigit() for p in net.rglob("*"))


def run_session(program, root, folder):
    net = folder / "net"
    capture = folder / "capture"
    net.mkdir()
    capture.mkdir()
    machines = []
    for name in ("first", "second"):
        home = folder / name
        (home / "user" / "pimlox").mkdir(parents=True)
        (home / "home").mkdir()
        os.symlink(net, home / "user" / "pimlox" / "net")
        # A window without antialiasing: quick on a software renderer.
        (home / "user" / "pimlox" / "usersettings.bin").write_bytes(b"\x01\x01\x00")
        (home / "run.txt").write_text(SCRIPT)
        machines.append({"home": home, "port": free_port()})
    processes = []
    for index, (role, machine) in enumerate(zip(("server", "client"), machines)):
        peer = machines[1 - index]
        env = dict(os.environ, XDG_DATA_HOME=str(machine["home"] / "user"), HOME=str(machine["home"] / "home"),
                   PIMLOX_ROOT=root, PIMLOX_NET_ADDRESS="127.0.0.1:%d" % machine["port"],
                   PIMLOX_NET_PEERS="127.0.0.1:%d" % peer["port"], PIMLOX_NET_CAPTURE=str(capture),
                   SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", LANG="en_US.UTF-8",
                   PIMLOX_RANDOM_SEED="7")
        output = open(machine["home"] / "output.txt", "w")
        processes.append(subprocess.Popen([program, "@" + str(machine["home"] / "run.txt"), role], env=env,
                                          stdout=output, stderr=subprocess.STDOUT))
        if index == 0:
            # The guest comes once the host's room is there, so it joins instead of making its own.
            end = time.monotonic() + 120
            while not holds_room(net) and time.monotonic() < end:
                time.sleep(0.05)
    for process in processes:
        if process.wait(timeout=300) != 0:
            sys.exit("capture_net_seeds: a program failed; see %s" % folder)
    return capture


def keep(packets, kind_of, target, prefix):
    out = SEEDS / target
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    kinds = {}
    for data in packets:
        kept = kinds.setdefault(kind_of(data), [])
        if len(kept) < PER_KIND and data not in kept:
            kept.append(data)
    count = 0
    for kind in sorted(kinds):
        for number, data in enumerate(kinds[kind]):
            (out / ("%s-%s-%d.bin" % (prefix, kind, number))).write_bytes(data)
            count += 1
    print("%s: %d seeds of %d kinds from %d packets" % (target, count, len(kinds), len(packets)))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    folder = pathlib.Path(tempfile.mkdtemp(prefix="pimlox-capture-"))
    capture = run_session(program, root, folder)
    lobby, members = [], []
    for path in sorted(capture.iterdir(), key=lambda p: (p.name.split("-")[0], int(p.name.split("-")[1]))):
        data = path.read_bytes()
        if path.stem.endswith("-ch2"):
            lobby.append(data)
        elif len(data) > HEADER:
            members.append(data[HEADER:])
    if not lobby or not members:
        sys.exit("capture_net_seeds: the session sent no lobby control or no member packet; see %s" % folder)
    # A lobby message by its kind (the first byte); a member's packet by its type and, for a game
    # message, the message's own type (the byte after the time stamp).
    keep(lobby, lambda d: "kind%d" % d[0], "platform_fuzz_lobby_control", "captured")
    keep(members, lambda d: "type%d-%d" % (d[0], d[9] if len(d) > 9 else -1), "pimlox_fuzz_steam_packet", "captured")
    shutil.rmtree(folder)


if __name__ == "__main__":
    main()
