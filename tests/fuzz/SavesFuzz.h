#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class LevelList;

// A game root and a user data folder of the fuzz run's own (removed at exit), with the engine
// initialised so the level texts are read through its file streams.
void setUpSavesFuzzRoot();
// Writes content/levels/<name>.txt of the fuzz root.
void writeFuzzLevelText(const std::string& name, const uint8_t* bytes, size_t size);
// The catalogue "w1_1.txt", "w1_2.txt" (normal) and "s_1.txt" (secret) of the fuzz root.
const LevelList& fuzzCatalogue();
