#pragma once

// Gives the server's object factory the makers of the bouncers (type 1), walkers (type 2) and crows
// (type 3). The program calls it once at start-up. Main thread only.
void registerEnemyMakers();
