#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv::detail {

// Cuts small pieces of memory one after the other from larger heap blocks, so that a load makes one
// heap call per block instead of one per loaded object. A piece records its block in the 16 bytes
// before it; a block goes back to the heap as soon as its last piece is released and its carver
// let go of it, whatever the order. Pieces may be released on any thread; one thread cuts from a
// carver.
class PPieceCarver
{
public:
    // Bytes of one block, its header and the pieces cut from it with theirs.
    static constexpr size_t kBlockSize = 64 * 1024;
    // The largest piece carve cuts; a larger request answers null.
    static constexpr size_t kLargestPiece = 4096;

    PPieceCarver() = default;
    // Lets go of the block being cut; the pieces keep their own blocks.
    ~PPieceCarver();
    PPieceCarver(const PPieceCarver&) = delete;
    PPieceCarver& operator=(const PPieceCarver&) = delete;

    // A piece of n bytes (1 to kLargestPiece) aligned to 16 bytes, uninitialised; null for another
    // size or without memory. Give it back with release.
    void* carve(size_t n);
    // Gives back a piece of carve (of any carver); null is ignored.
    static void release(void* piece);

private:
    struct Block;
    // Counts `count` pieces of the block off and frees the block when none is left.
    static void drop(Block* block, uint32_t count);
    // Stops cutting from the block, which then goes with its last piece.
    void letGo();

    Block* block = nullptr;
    // Bytes of the block already cut, header included, and the pieces cut from it.
    size_t used = 0;
    uint32_t cut = 0;
};

} // namespace Ruviv::detail
