#include "core/detail/PPieceCarver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Ruviv::detail::PPieceCarver;

struct SizeCase
{
    size_t size;
    bool cut;
};
constexpr SizeCase kSizeCases[] = {
    {0, false},
    {1, true},
    {15, true},
    {16, true},
    {17, true},
    {PPieceCarver::kLargestPiece, true},
    {PPieceCarver::kLargestPiece + 1, false},
};

TEST(PPieceCarver, CutsAlignedPiecesOfTheSizesItTakes)
{
    PPieceCarver carver;
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        void* piece = carver.carve(c.size);
        EXPECT_EQ(piece != nullptr, c.cut);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % 16, 0u);
        if (piece != nullptr) {
            std::memset(piece, 0xA5, c.size);
        }
        PPieceCarver::release(piece);
    }
}

// Pieces over several blocks, each filled with its own byte; half are released while the carver
// still cuts, the rest after it is gone. The sanitizers see a piece that overlaps another, a block
// freed while a piece lives, or one never freed.
TEST(PPieceCarver, PiecesKeepTheirBytesUntilReleasedInAnyOrder)
{
    struct Piece
    {
        uint8_t* bytes;
        size_t size;
        uint8_t fill;
    };
    std::vector<Piece> pieces;
    {
        PPieceCarver carver;
        size_t total = 0;
        for (uint32_t i = 0; total < 5 * PPieceCarver::kBlockSize; ++i) {
            const size_t size = 1 + (i * 37) % 700;
            auto* bytes = static_cast<uint8_t*>(carver.carve(size));
            ASSERT_NE(bytes, nullptr);
            const auto fill = static_cast<uint8_t>(i);
            std::memset(bytes, fill, size);
            pieces.push_back({bytes, size, fill});
            total += size;
        }
        for (size_t i = 0; i < pieces.size(); i += 2) {
            PPieceCarver::release(pieces[i].bytes);
            pieces[i].bytes = nullptr;
        }
    }
    for (const Piece& piece : pieces) {
        for (size_t b = 0; piece.bytes != nullptr && b < piece.size; ++b) {
            ASSERT_EQ(piece.bytes[b], piece.fill);
        }
        PPieceCarver::release(piece.bytes);
    }
}

} // namespace
