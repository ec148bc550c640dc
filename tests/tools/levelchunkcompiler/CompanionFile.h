#pragma once

#include "Foundation/Rectangle.h"
#include "Foundation/Sha1.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ChunkCompilerTest {

// A compiled companion file read back by the layout the game reads: the split's rectangle lists
// through the game's own Split (on a grid of the chunk's size, so the rectangles are also marked into
// cell kinds), then the region table and grid by a reader of its own.
struct CompanionFile
{
    Sha1::Digest digest{};
    // In the order of the cell kinds 1, 3, 4, 5, 6.
    std::vector<Rectanglei> split, tiktak, warpGates, pimGates, loxGates;
    // The cell kinds the split marked, row by row.
    std::vector<int32_t> kinds;
    // Per region record: its key and its up-side byte.
    struct RegionRecord
    {
        int8_t key = 0;
        uint8_t upSide = 0;
        bool operator==(const RegionRecord&) const = default;
    };
    std::vector<RegionRecord> regions;
    int32_t rowCount = -1;
    int32_t columnCount = -1;
    // The cells' region keys column by column, and their unused bytes.
    std::vector<int8_t> cellKeys;
    std::vector<uint8_t> cellPadding;
    // Every section was there and nothing followed.
    bool complete = false;

    int8_t keyAt(int32_t x, int32_t y) const { return cellKeys[size_t(x) * size_t(rowCount) + size_t(y)]; }
    int32_t kindAt(int32_t x, int32_t y) const { return kinds[size_t(y) * size_t(columnCount) + size_t(x)]; }
};

// Reads bytes as the companion file of a chunk of width x height cells.
CompanionFile readCompanionFile(const std::vector<uint8_t>& bytes, int32_t width, int32_t height);

// A map as Tiled writes it: width x height cells of 32 pixels, the tileset "splitkinds" at firstgid
// (none when firstgid is 0) after a tileset "objects" at 1, and a CSV layer for each non-empty text
// ("split", then "regions"), which is the layer's data as it stands. extra goes before "</map>".
std::string mapText(int32_t width, int32_t height, int32_t firstgid, const std::string& split,
                    const std::string& regions, const std::string& extra = "");

// Rows of characters as CSV gids: '.' is 0, a digit k is tile k of the tileset at firstgid.
std::string csv(const std::vector<std::string>& rows, int32_t firstgid);

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

} // namespace ChunkCompilerTest
