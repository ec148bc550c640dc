"""Starts two `pimlox` processes that meet online on loopback, as the online program tests start them.

Each machine gets a home of its own under the given folder (its user data, with a window without
antialiasing, quick on a software renderer) and shares the lobby folder with the other. The host
starts first; the guest comes once the host's room is there, so it joins instead of making its own.
Both run a `@script` that goes from the splash screens to the play menu's quick match and waits for
play, then runs what the caller adds.
"""
import os
import pathlib
import socket
import subprocess
import time


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def real_time(seconds):
    return "RealTime(%f)\n" % seconds


def press(key):
    return "KeyDown(%s)\n" % key + real_time(0.1) + "KeyUp(%s)\n" % key + real_time(0.05)


# From the splash screens through the play menu's quick match to a level in play.
TO_PLAY = real_time(1.0) + press("space") + real_time(2.5) + "AwaitSound(60)\n" + press("space") + \
    real_time(4.0) + press("return") + real_time(1.0) + press("down") + press("down") + press("return") + \
    "AwaitState(8 25)\nAwaitState(3 20)\nAwaitPlay(40)\n"


def holds_room(net):
    return any(p.is_file() and p.name.isdigit() for p in net.rglob("*"))


def run_pair(program, root, folder, play, env=None, timeout=300, names=("host", "guest"), machine_env=None):
    """Runs the pair to the end of both scripts (TO_PLAY, then `play(home)` for each machine's home)
    and returns the two homes, host first. `env` goes to both programs, `machine_env` (two
    dictionaries, host first) to each its own. Exits with a message when a program fails."""
    folder = pathlib.Path(folder)
    net = folder / "net"
    net.mkdir()
    machines = []
    for name in names:
        home = folder / name
        (home / "user" / "pimlox").mkdir(parents=True)
        (home / "home").mkdir()
        os.symlink(net, home / "user" / "pimlox" / "net")
        (home / "user" / "pimlox" / "usersettings.bin").write_bytes(b"\x01\x01\x00")
        (home / "run.txt").write_text(TO_PLAY + play(home))
        machines.append({"home": home, "port": free_port()})
    processes = []
    for index, (role, machine) in enumerate(zip(("server", "client"), machines)):
        peer = machines[1 - index]
        environment = dict(os.environ, XDG_DATA_HOME=str(machine["home"] / "user"),
                           HOME=str(machine["home"] / "home"), PIMLOX_ROOT=str(root),
                           PIMLOX_NET_ADDRESS="127.0.0.1:%d" % machine["port"],
                           PIMLOX_NET_PEERS="127.0.0.1:%d" % peer["port"], SDL_VIDEODRIVER="offscreen",
                           SDL_AUDIODRIVER="dummy", LANG="en_US.UTF-8", PIMLOX_RANDOM_SEED="7")
        environment.update(env or {})
        environment.update((machine_env or ({}, {}))[index])
        output = open(machine["home"] / "output.txt", "w")
        processes.append(subprocess.Popen([str(program), "@" + str(machine["home"] / "run.txt"), role],
                                          env=environment, stdout=output, stderr=subprocess.STDOUT))
        if index == 0:
            end = time.monotonic() + 120
            while not holds_room(net) and time.monotonic() < end:
                time.sleep(0.05)
    failed = [process.wait(timeout=timeout) != 0 for process in processes]
    if any(failed):
        raise SystemExit("a program failed; see %s" % folder)
    return [machine["home"] for machine in machines]
