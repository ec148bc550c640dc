#pragma once

// The game's own commands of a command script (`pimlox @script`), registered with the engine's
// script before the application starts:
//   Pad(name value ...)  drives a virtual game pad, plugged in by its first command, through the
//                        same layers as a player's pad: the sticks lx, ly, rx, ry take -1..1 (y
//                        upwards), the buttons a, b, x, y, back, start and the d-pad up, down,
//                        left, right take 0 or 1; Pad(unplug) pulls the pad out again.
//   AwaitLoading(seconds) runs and draws frames of 1/60 s until a level is in play with none of its
//                        chunks loading; past the time-out (30 seconds without an argument) the
//                        script fails with a log line.
// A badly formed command ends the script with a log line.
void registerScriptCommands();
