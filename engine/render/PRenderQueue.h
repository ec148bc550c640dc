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

// One queued render instance. While queued it waits on its queue's chain of pending entries;
// once the queue is flattened it is an entry of a render list whose next link is `right`.
struct PRenderQueueEntry
{
    PRenderQueueEntry* right = nullptr;
    PRenderInstance* instance = nullptr;
    uint64_t key = 0;
    // The instance's dynamic vertex bytes and signed index count as queued, when `sized`; else the
    // statistics read them off the instance when the queue is flattened.
    uint32_t dynamicVertexBytes = 0;
    int32_t dynamicIndexCount = 0;
    bool sized = false;

    // The next entry of a render list.
    PRenderQueueEntry* getNext() const { return right; }
};

// The ordering of the render instances a render traversal queues, on a 64-bit key (high word
// first, unsigned). An entry whose key equals others' goes before them: read in order, equal keys
// come out newest first. Queueing only chains the entry (O(1), no search that misses the cache at
// every level); flattening sorts the whole queue at once by a stable radix sort over an array of
// keys, skipping the key bytes every entry shares, so it costs O(n) for any key order. Entries come
// from the queue's own freelist "BTreeNodes" (100 per block) and go back to it only when the queue
// is destroyed; the sort's array is kept for the next flatten. Main thread only.
class PRenderSortTree
{
public:
    static constexpr uint32_t kEntriesPerBlock = 100;

    PRenderSortTree();
    ~PRenderSortTree();
    PRenderSortTree(const PRenderSortTree&) = delete;
    PRenderSortTree& operator=(const PRenderSortTree&) = delete;

    // Queues the instance under the key. PE_RESULT_OUT_OF_MEMORY when no entry can be had (nothing is
    // queued).
    [[nodiscard]] PResult insert(PRenderInstance* instance, uint64_t key);
    // As insert, with the instance's dynamic vertex bytes and signed index count taken now (see
    // PRenderQueueStatistics::add), so flattening's statistics need not come back to the instance.
    [[nodiscard]] PResult insertSized(PRenderInstance* instance, uint64_t key);
    // Turns the queue into a render list in key order, consuming it (the queue is empty afterwards),
    // and adds every listed instance to the statistics when given. The head of the list; null for
    // an empty queue. The entries stay valid until the queue is destroyed. When the sort's array
    // cannot be had, the list is merge-sorted in place instead (same order).
    PRenderQueueEntry* flatten(PRenderQueueStatistics* statistics);

    bool isEmpty() const { return pending == nullptr; }
    uint32_t getQueuedCount() const { return pendingCount; }
    // Queues longer than `limit` entries are merge-sorted in place, without the sort's array (for
    // callers short of memory, and tests of that path). The default holds any queue.
    void setSortArrayLimit(uint32_t limit) { recordLimit = limit; }

    // One key and its entry in the sort's array.
    struct SortRecord
    {
        uint64_t key;
        PRenderQueueEntry* entry;
    };

private:
    PRenderQueueEntry* queue(PRenderInstance* instance, uint64_t key);
    bool reserveRecords(uint32_t count);

    // Newest first, chained through `right`.
    PRenderQueueEntry* pending = nullptr;
    uint32_t pendingCount = 0;
    // Two halves of `recordCapacity` records each: the radix sort's source and destination.
    SortRecord* records = nullptr;
    uint32_t recordCapacity = 0;
    uint32_t recordLimit = UINT32_MAX;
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
