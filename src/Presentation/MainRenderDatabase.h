#pragma once

#include <cstdint>

// The game context's main render database, where shader instances of the game's shaders live; the game
// context hands it over when it is made. 0 (no database) until then. Main thread only.
void setMainRenderDatabase(uint32_t databaseId);
uint32_t getMainRenderDatabase();
