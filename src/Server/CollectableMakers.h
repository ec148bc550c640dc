#pragma once

// Gives the server object factories made from then on the makers of the diamond rains (type 6) and
// the trinks (type 12). The program calls it once at start-up, before the server exists. Main thread
// only.
void registerCollectableMakers();
