#pragma once

// Gives the server object factories made from then on the makers of the bouncers (type 1), walkers
// (type 2) and crows (type 3). The program calls it once at start-up, before the server exists. Main
// thread only.
void registerEnemyMakers();
