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
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from online_pair import real_time, run_pair  # noqa: E402

SEEDS = pathlib.Path(__file__).resolve().parent / "seeds"
# The platform's header in front of a member's packet: the sender's user id and the Steam channel.
HEADER = 9
# The most packets kept of one kind.
PER_KIND = 3

# A level in play: a run right over the first steps, hopping, and a while of standing.
PLAY = "KeyDown(right)\n" + (("KeyDown(space)\n" + real_time(0.3) + "KeyUp(space)\n" + real_time(0.45)) * 8) + \
    "KeyUp(right)\n" + real_time(4.0)


def run_session(program, root, folder):
    capture = folder / "capture"
    capture.mkdir()
    run_pair(program, root, folder, lambda home: PLAY, env={"PIMLOX_NET_CAPTURE": str(capture)},
             names=("first", "second"))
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
