#pragma once

// Gives the server object factories made from then on the makers of the level men (type 8), the
// totems (type 9) and the secret men (type 13). The program calls it once at start-up, before the
// server exists. Main thread only.
void registerLevelCharacterMakers();
