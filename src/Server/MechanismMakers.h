#pragma once

// Gives the server object factories made from then on the makers of the level's mechanisms: gravity
// leak spawners (type 11), machine parts (type 14) and valves (type 15). The program calls it once at
// start-up, before the server exists. Main thread only.
void registerMechanismMakers();
