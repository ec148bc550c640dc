#pragma once

#include "base/PError.h"
#include "base/PFreelistAllocator.h"

#include <cstdint>

namespace Ruviv {

class PRenderInstance;

// Sizes of the per-frame data of the instances of a render list: what the render interface's
// dynamic buffers must hold. Vertex data in bytes; indices counted separately by width.
struct PRenderQueueStatistics
{
    uint32_t largestDynamicVertexBytes = 0;
    uint32_t dynamicVertexBytes = 0;
    uint32_t largestIndexCount32 = 0;
    uint32_t indexCount32 = 0;
    uint32_t largestIndexCount16 = 0;
    uint32_t indexCount16 = 0;

    // Adds an instance's dynamic vertex bytes and its signed dynamic index count (positive: 32-bit
    // indices, negative: that many 16-bit indices) to the totals and the largest values. The sums
    // stop at the largest 32-bit value instead of wrapping.
    void add(uint32_t vertexBytes, int32_t indexCount);
    void add(const PRenderInstance* instance);
};

// One queued render instance. While queued it is a node of a sort tree (left, right, parent and
// colour); once the tree is flattened it is an entry of a render list whose next link is `right`.
struct PRenderQueueEntry
{
    PRenderQueueEntry* left = nullptr;
    PRenderQueueEntry* right = nullptr;
    PRenderQueueEntry* parent = nullptr;
    PRenderInstance* instance = nullptr;
    uint64_t key = 0;
    bool red = false;

    // The next entry of a render list.
    PRenderQueueEntry* getNext() const { return right; }
};

// The ordering of the render instances a render traversal queues: a red-black tree on a 64-bit
// key (high word first, unsigned), so queueing stays O(log n) also when the keys arrive in order.
// An entry whose key equals others' goes before them: read in order, equal keys come out newest
// first. Entries come from the tree's own freelist "BTreeNodes" (100 per block) and go back to it
// only when the tree is destroyed. Main thread only.
class PRenderSortTree
{
public:
    static constexpr uint32_t kEntriesPerBlock = 100;

    PRenderSortTree();
    ~PRenderSortTree() = default;
    PRenderSortTree(const PRenderSortTree&) = delete;
    PRenderSortTree& operator=(const PRenderSortTree&) = delete;

    // Queues the instance under the key. PE_RESULT_OUT_OF_MEMORY when no entry can be had (nothing is
    // queued).
    [[nodiscard]] PResult insert(PRenderInstance* instance, uint64_t key);
    // Turns the tree into a render list in key order, consuming it (the tree is empty afterwards),
    // and adds every listed instance to the statistics when given. The head of the list; null for
    // an empty tree. The entries stay valid until the tree is destroyed.
    PRenderQueueEntry* flatten(PRenderQueueStatistics* statistics);

    bool isEmpty() const { return root == nullptr; }
    const PRenderQueueEntry* getRoot() const { return root; }

private:
    void rotateLeft(PRenderQueueEntry* x);
    void rotateRight(PRenderQueueEntry* x);
    void insertFixup(PRenderQueueEntry* z);

    PRenderQueueEntry* root = nullptr;
    PFreelistAllocator entries;
};

// Relinks every entry of a render list, in order, onto the end of `inLayers` when its instance
// lies in all the layers of `layerBits` (PRenderInstance::isInLayers), else onto the end of
// `outOfLayers`; both lists end with null. Each entry put on a side whose statistics record is
// given is added to it. Answers the last entry visited (null for an empty list).
PRenderQueueEntry* splitRenderListByLayers(PRenderQueueEntry* list, uint64_t layerBits,
                                           PRenderQueueEntry*& inLayers, PRenderQueueEntry*& outOfLayers,
                                           PRenderQueueStatistics* inStatistics,
                                           PRenderQueueStatistics* outStatistics);

} // namespace Ruviv
