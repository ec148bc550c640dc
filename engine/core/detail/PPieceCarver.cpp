#include "core/detail/PPieceCarver.h"

#include "base/PMemory.h"

#include <atomic>
#include <new>

namespace Ruviv::detail {

namespace {

// Every piece starts 16 bytes past its record of the block, and the sizes cut are rounded to 16,
// so pieces keep the heap's alignment.
constexpr size_t kPieceHeader = 16;

constexpr size_t roundUp16(size_t n)
{
    return (n + 15) & ~size_t{15};
}

} // namespace

struct PPieceCarver::Block
{
    // Pieces cut less pieces released, modulo 2^32. A release counts down at once; the carver counts
    // the pieces it cut only when it lets go of the block, so cutting a piece costs no atomic step.
    // While a carver holds the block a release never leaves 0: fewer pieces are released than cut.
    std::atomic<uint32_t> balance;
};

static_assert(sizeof(void*) <= kPieceHeader);

void PPieceCarver::drop(Block* block, uint32_t count)
{
    if (block->balance.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->~Block();
        PMemory::freeAligned(block);
    }
}

PPieceCarver::~PPieceCarver()
{
    letGo();
}

void PPieceCarver::letGo()
{
    if (block != nullptr) {
        // Adding the pieces cut is taking away their negation.
        drop(block, 0u - cut);
    }
    block = nullptr;
    cut = 0;
}

void* PPieceCarver::carve(size_t n)
{
    if (n == 0 || n > kLargestPiece) {
        return nullptr;
    }
    const size_t need = kPieceHeader + roundUp16(n);
    if (block == nullptr || used + need > kBlockSize) {
        void* memory = PMemory::allocate(kBlockSize);
        if (memory == nullptr) {
            return nullptr;
        }
        // The old block goes only once the new one exists, so a failure leaves the carver as it was.
        letGo();
        block = new (memory) Block{{0}};
        used = roundUp16(sizeof(Block));
    }
    uint8_t* piece = reinterpret_cast<uint8_t*>(block) + used + kPieceHeader;
    *reinterpret_cast<Block**>(piece - kPieceHeader) = block;
    used += need;
    ++cut;
    return piece;
}

void PPieceCarver::release(void* piece)
{
    if (piece != nullptr) {
        drop(*reinterpret_cast<Block**>(static_cast<uint8_t*>(piece) - kPieceHeader), 1);
    }
}

} // namespace Ruviv::detail
