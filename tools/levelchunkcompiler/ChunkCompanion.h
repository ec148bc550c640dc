#pragma once

#include "levelchunkcompiler/ChunkMapTiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace LevelChunkCompiler {

// A rectangle of cells: first column x, first row y (from the top), width and height.
struct CellRectangle
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const CellRectangle&) const = default;
};

// The most regions a companion file can number (its keys are signed bytes).
constexpr size_t kMaxRegions = 127;

// The cells of one kind as rectangles, greedily: scanning row by row from the top and left to right, a
// cell of the kind not yet covered starts a rectangle, which grows to the right over uncovered cells of
// the kind, then down by whole rows of them. The rectangles cover those cells exactly, without overlap.
std::vector<CellRectangle> mergeCellsOfKind(const ChunkMapTiles& tiles, uint8_t kind);

// The regions of the map: each a 4-connected area of cells of one side, its key its place in regions
// (which holds its side), numbered in the order of their first cell row by row; and for every cell (row
// by row) its region's key or -1. False when there are more than kMaxRegions.
bool findRegions(const ChunkMapTiles& tiles, std::vector<Side>& regions, std::vector<int8_t>& keys,
                 std::string& error);

// The compiled companion file of a chunk map from the map's bytes as stored: the SHA-1 of those bytes,
// the rectangles of the kinds 1, 3, 6, 5 and 4, the region table and the region grid column by column,
// little-endian. False with a reason (see readChunkMapTiles and findRegions) for a map it cannot compile.
// External tilesets are followed through location (readChunkMapTiles).
bool compileChunkMap(const std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& companion,
                     std::string& error, const MapLocation* location = nullptr);

} // namespace LevelChunkCompiler
