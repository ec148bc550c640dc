#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

// The size limits of a chunk map, shared by the level-chunk compiler and the game's chunk reader so that
// every map one takes the other takes too: each edge 1 to kMaxTiledMapEdge cells, at most
// kMaxTiledMapCells cells.
constexpr int32_t kMaxTiledMapEdge = 8192;
constexpr int64_t kMaxTiledMapCells = int64_t(1) << 20;

// The flag bits Tiled sets in the top of a gid: horizontal, vertical and diagonal flip, and the hexagonal
// 120-degree rotation. The rest of the gid is the tile.
constexpr uint32_t kTiledFlipHorizontal = 0x80000000u;
constexpr uint32_t kTiledFlipVertical = 0x40000000u;
constexpr uint32_t kTiledFlipDiagonal = 0x20000000u;
constexpr uint32_t kTiledRotateHexagonal = 0x10000000u;
constexpr uint32_t kTiledFlagBits = 0xF0000000u;

// Decodes the "data" element of a Tiled tile layer into exactly cells gids, row by row, in every form
// Tiled writes it: encoding "csv"; encoding "base64" without compression or with "zlib", "gzip" or
// "zstd" (little-endian 32-bit gids); and no encoding, one "tile" child per cell (its "gid", 0 when
// absent). The gids are as written, flag bits included. False with a reason in error (for example
// "holds fewer tiles than the map has cells") for any other encoding or compression, compressed CSV,
// chunks of an infinite map, data that does not decompress or decode, or another number of tiles.
// Bounded by the text's length and cells: nothing is decompressed past cells gids. Any thread.
bool decodeTiledLayerData(const TiXmlElement& data, int64_t cells, std::vector<uint32_t>& gids,
                          std::string& error);
