#pragma once

#include <cstdint>
#include <string>

// The game's own commands of a command script (`pimlox @script`), registered with the engine's
// script before the application starts:
//   Pad(name value ...)  drives a virtual game pad, plugged in by its first command, through the
//                        same layers as a player's pad: the sticks lx, ly, rx, ry take -1..1 (y
//                        upwards), the buttons a, b, x, y, back, start and the d-pad up, down,
//                        left, right take 0 or 1; Pad(unplug) pulls the pad out again.
//   AwaitLoading(seconds) runs and draws frames of 1/60 s until a level is in play with none of its
//                        chunks loading; past the time-out (30 seconds without an argument) the
//                        script fails with a log line. While frames are hashed each frame first
//                        waits for the chunk reads in flight, as Run's do.
//   MouseMove(dx dy)     moves the mouse by whole pixels, as its motion reaches the keyboard's player
//                        in the next game tick (the trail's steering).
//   Click(x y)           queues a quick click of the left mouse button at window pixel (x, y): the
//                        pointer's move there, the press and the release reach the game together in
//                        the next frame's window events, as a click shorter than a frame does.
//   Run(frames)          runs that many frames of 1/60 s (1 to 1,000,000), each as Animate(0.016667).
//   FrameHash(every file) from now on, every every-th frame that Run runs (counted from the first Run
//                        of the script) is drawn and read back, and two lines go to the file: "<frame>
//                        picture <SHA-1 of its RGB rows>" and "<frame> simulation <digest>" (the
//                        registered simulation digest; "none" without one). The file starts anew with
//                        the lines "renderer <name>" and "version <text>" of the OpenGL driver, and
//                        the random numbers start again from PIMLOX_RANDOM_SEED when it holds a
//                        whole number, so what is hashed does not depend on how long loading took.
//                        FrameHash(0) stops hashing.
//   RealTime(seconds)    runs frames of 1/60 s for that many seconds (up to 600), each when its time
//                        on the wall clock comes, so a peer on the network and the platform's
//                        time-outs see the game as a player's.
//   AwaitState(id seconds) runs as RealTime until the state of that id is the current one, or the
//                        seconds passed; the script goes on either way.
//   AwaitPlay(seconds)   runs as RealTime until a level is in play with none of its chunks loading,
//                        or the seconds passed; the script goes on either way.
//   AwaitChunk(name seconds) runs as RealTime until the level in play has the chunk of that name
//                        (as the log names it, e.g. chunks/w1_2_a) in its map, or the seconds passed;
//                        the script goes on either way.
//   AwaitPlayers(seconds) runs as RealTime until a level is in play with none of its chunks loading
//                        and both characters in it, neither gone nor dying, or the seconds passed;
//                        the script goes on either way.
//   AwaitFile(path seconds) runs as RealTime until the file exists, or the seconds passed; the
//                        script goes on either way.
//   AwaitSound(seconds)  waits on the wall clock, running no frame, until the sound data has loaded
//                        on its thread; past the seconds (up to 600) the script fails with a log line.
//   Unscripted(seconds)  lets the game run its own frames for that many seconds (up to 600), with
//                        the real input and the frame pacing of a run without a script; then the
//                        script goes on.
//   Report(file)         adds to the file the lines "report at <monotonic seconds>", "frames <frames
//                        started so far>", "cpu <seconds of CPU time the process used>", "processor
//                        wait <seconds the main thread was ready to run but waited for a processor>"
//                        (where the system tells), "state <id>", "mode <play mode>", "guest <0 or
//                        1>", "dialog <1 while the dialog popup shows>", "level <the level's chunk
//                        names>", a line "packets <kind>: <count>" for each kind of message the
//                        network client counted in its last period of two seconds (the debug values
//                        "Packet Data") and a line "senders <object type> <count>" of the most
//                        server states one object of each type sent in it, followed by "(<n>
//                        forced)" when n of them went out ahead of its rate ("Packet Senders"), the
//                        registered listing of the server's objects, and "end".
// A badly formed command ends the script with a log line.
void registerScriptCommands();

// What FrameHash writes as the simulation of a frame: a digest of the simulation's state after it.
using SimulationDigest = std::string (*)(uint32_t frame);
// Null forgets it. Called once from main.
void setSimulationDigest(SimulationDigest digest);

// What Report writes of the server's objects: a line each.
using ObjectListing = std::string (*)();
// Null forgets it. Called once from main.
void setObjectListing(ObjectListing listing);
