#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TextFileReader;

// The decoration set table: per decoration set (a tileset of decoration tiles, and "machines"), the
// model names of its tiles in file order, read from the set's text file, one name a line. One table for
// the whole program, behind a lock: the main thread fills it before the first chunk loads, and loading
// threads only read it.

// The constants LEVEL_TILESET_BACKGROUND_1 to LEVEL_TILESET_BACKGROUND_50, in order: the names of the
// decoration tilesets.
const std::array<const std::string*, 50>& getBackgroundTilesetNames();

// Reads the sets named by LEVEL_TILESET_BACKGROUND_1 to LEVEL_TILESET_BACKGROUND_50, then
// LEVEL_TILESET_MACHINES. Main thread, before the first chunk load.
void loadDecorationSets();
// Reads one set's file (getDecorationSetPath) into the table in place of what it held: every line, empty
// ones too. A missing file leaves the set empty, logged once per set.
void loadDecorationSet(const std::string& setName);
// The model name of the set's tile index (from 1), filling the table first when it is empty. "" for a
// set the table does not hold or an index outside 1 to its size, logged once per set and index.
std::string getDecorationModelName(const std::string& setName, int32_t tileIndex);
// The model names of a set file's text: every line to the end, empty ones too.
std::vector<std::string> readDecorationSetLines(TextFileReader& reader);
