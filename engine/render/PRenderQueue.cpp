#include "render/PRenderQueue.h"

#include "render/PRenderInstance.h"

#include <algorithm>
#include <limits>
#include <new>

namespace Ruviv {

namespace {

uint32_t saturatingAdd(uint32_t a, uint32_t b)
{
    return b > std::numeric_limits<uint32_t>::max() - a ? std::numeric_limits<uint32_t>::max() : a + b;
}

void addCount(uint32_t& largest, uint32_t& sum, uint32_t value)
{
    largest = std::max(largest, value);
    sum = saturatingAdd(sum, value);
}

// Appends an entry to a list under construction whose last link is `tail`.
void append(PRenderQueueEntry**& tail, PRenderQueueEntry* entry)
{
    *tail = entry;
    tail = &entry->right;
}

} // namespace

void PRenderQueueStatistics::add(uint32_t vertexBytes, int32_t indexCount)
{
    addCount(largestDynamicVertexBytes, dynamicVertexBytes, vertexBytes);
    // The negation goes through 64 bits so that the most negative count has a magnitude too.
    const auto count32 = static_cast<uint32_t>(std::max<int64_t>(0, indexCount));
    const auto count16 = static_cast<uint32_t>(std::max<int64_t>(0, -int64_t{indexCount}));
    addCount(largestIndexCount32, indexCount32, count32);
    addCount(largestIndexCount16, indexCount16, count16);
}

void PRenderQueueStatistics::add(const PRenderInstance* instance)
{
    add(instance->getDynamicVertexBytes(), instance->getDynamicIndexCount());
}

namespace {

// The sort records of the trees that went last on this thread, kept for the next trees: the traversals
// of a frame each make and drop their trees (two a traversal), and the buffers then serve them all
// instead of an allocation each. Each kept records is an array made by new[] of capacity * 2
// records, which release frees.
struct SpareRecords
{
    static constexpr size_t kSlots = 4;
    struct Slot
    {
        void* records = nullptr;
        uint32_t capacity = 0;
    };
    Slot slots[kSlots];
    void (*release)(void*) = nullptr;
    // Set once the thread's spares are gone: trees that end after it free their own records.
    bool closed = false;

    ~SpareRecords()
    {
        for (Slot& slot : slots) {
            if (slot.records != nullptr && release != nullptr) {
                release(slot.records);
            }
            slot = Slot{};
        }
        closed = true;
    }

    // The smallest kept buffer of at least count records, taken off the shelf; null when none fits.
    Slot take(uint32_t count)
    {
        Slot* best = nullptr;
        for (Slot& slot : slots) {
            if (slot.records != nullptr && slot.capacity >= count &&
                (best == nullptr || slot.capacity < best->capacity)) {
                best = &slot;
            }
        }
        if (best == nullptr) {
            return Slot{};
        }
        const Slot taken = *best;
        *best = Slot{};
        return taken;
    }

    // Keeps the buffer in an empty slot or in place of the smallest smaller one; false when every
    // kept buffer is at least as large (the caller then frees its own).
    bool keep(void* records, uint32_t capacity)
    {
        Slot* target = nullptr;
        for (Slot& slot : slots) {
            if (slot.records == nullptr) {
                target = &slot;
                break;
            }
            if (slot.capacity < capacity && (target == nullptr || slot.capacity < target->capacity)) {
                target = &slot;
            }
        }
        if (target == nullptr) {
            return false;
        }
        if (target->records != nullptr) {
            release(target->records);
        }
        target->records = records;
        target->capacity = capacity;
        return true;
    }
};

thread_local SpareRecords spareRecords;

} // namespace

PRenderSortTree::PRenderSortTree() : entries(sizeof(PRenderQueueEntry), kEntriesPerBlock, "BTreeNodes") {}

PRenderSortTree::~PRenderSortTree()
{
    SpareRecords& spare = spareRecords;
    if (records == nullptr || spare.closed) {
        delete[] records;
        return;
    }
    spare.release = [](void* kept) { delete[] static_cast<SortRecord*>(kept); };
    if (!spare.keep(records, recordCapacity)) {
        delete[] records;
    }
}

PRenderQueueEntry* PRenderSortTree::queue(PRenderInstance* instance, uint64_t key)
{
    if (pendingCount == std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    void* memory = entries.allocate();
    if (memory == nullptr) {
        return nullptr;
    }
    auto* entry = new (memory) PRenderQueueEntry;
    entry->instance = instance;
    entry->key = key;
    entry->right = pending;
    pending = entry;
    ++pendingCount;
    return entry;
}

PResult PRenderSortTree::insert(PRenderInstance* instance, uint64_t key)
{
    return queue(instance, key) != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
}

PResult PRenderSortTree::insertSized(PRenderInstance* instance, uint64_t key)
{
    PRenderQueueEntry* entry = queue(instance, key);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    entry->dynamicVertexBytes = instance->getDynamicVertexBytes();
    entry->dynamicIndexCount = instance->getDynamicIndexCount();
    entry->sized = true;
    return PE_RESULT_NO_ERROR;
}

bool PRenderSortTree::reserveRecords(uint32_t count)
{
    if (count <= recordCapacity) {
        return count <= recordLimit;
    }
    if (count > recordLimit) {
        return false;
    }
    // Grows by half again, so a queue that fills a little more each frame reallocates rarely.
    SpareRecords& spare = spareRecords;
    if (!spare.closed) {
        const SpareRecords::Slot kept = spare.take(count);
        if (kept.records != nullptr) {
            // The records this tree had go on the shelf in its place, for a smaller tree.
            if (records == nullptr || !spare.keep(records, recordCapacity)) {
                delete[] records;
            }
            records = static_cast<SortRecord*>(kept.records);
            recordCapacity = kept.capacity;
            return true;
        }
    }
    const uint64_t wanted = std::max<uint64_t>(count, uint64_t{recordCapacity} + recordCapacity / 2);
    const uint64_t capacity = std::min<uint64_t>(wanted, std::numeric_limits<uint32_t>::max() / 2);
    if (capacity < count) {
        return false;
    }
    auto* grown = new (std::nothrow) SortRecord[capacity * 2];
    if (grown == nullptr) {
        return false;
    }
    delete[] records;
    records = grown;
    recordCapacity = static_cast<uint32_t>(capacity);
    return true;
}

namespace {

// Stable merge of two key-ordered lists chained through `right`; on equal keys `a` goes first.
PRenderQueueEntry* mergeLists(PRenderQueueEntry* a, PRenderQueueEntry* b)
{
    PRenderQueueEntry* head = nullptr;
    PRenderQueueEntry** tail = &head;
    while (a != nullptr && b != nullptr) {
        PRenderQueueEntry*& from = b->key < a->key ? b : a;
        PRenderQueueEntry* next = from->right;
        append(tail, from);
        from = next;
    }
    *tail = a != nullptr ? a : b;
    return head;
}

// Stable bottom-up merge sort of a list chained through `right`, without memory of its own: runs
// of doubling length are merged pass after pass until one run is left.
PRenderQueueEntry* mergeSortList(PRenderQueueEntry* list)
{
    for (uint64_t run = 1;; run *= 2) {
        PRenderQueueEntry* head = nullptr;
        PRenderQueueEntry** tail = &head;
        uint32_t merges = 0;
        while (list != nullptr) {
            PRenderQueueEntry* a = list;
            PRenderQueueEntry* aLast = a;
            for (uint64_t i = 1; i < run && aLast->right != nullptr; ++i) {
                aLast = aLast->right;
            }
            PRenderQueueEntry* b = aLast->right;
            aLast->right = nullptr;
            PRenderQueueEntry* bLast = b;
            for (uint64_t i = 1; bLast != nullptr && i < run && bLast->right != nullptr; ++i) {
                bLast = bLast->right;
            }
            list = bLast != nullptr ? bLast->right : nullptr;
            if (bLast != nullptr) {
                bLast->right = nullptr;
            }
            *tail = mergeLists(a, b);
            while (*tail != nullptr) {
                tail = &(*tail)->right;
            }
            ++merges;
        }
        if (merges <= 1) {
            return head;
        }
        list = head;
    }
}

} // namespace

PRenderQueueEntry* PRenderSortTree::flatten(PRenderQueueStatistics* statistics)
{
    const uint32_t count = pendingCount;
    // The statistics are sums and largest values, which no order changes: they are taken along the
    // pending chain, in the order the traversal touched the instances, not in key order.
    if (statistics != nullptr) {
        for (PRenderQueueEntry* e = pending; e != nullptr; e = e->right) {
            if (e->sized) {
                statistics->add(e->dynamicVertexBytes, e->dynamicIndexCount);
            } else {
                statistics->add(e->instance);
            }
        }
    }
    PRenderQueueEntry* head = nullptr;
    if (count != 0 && reserveRecords(count)) {
        // The pending chain runs newest first, so a stable sort on the key alone leaves equal keys
        // newest first.
        SortRecord* source = records;
        SortRecord* destination = records + recordCapacity;
        uint32_t histogram[8][256] = {};
        uint32_t n = 0;
        for (PRenderQueueEntry* e = pending; e != nullptr; e = e->right) {
            const uint64_t key = e->key;
            source[n++] = SortRecord{key, e};
            for (uint32_t d = 0; d < 8; ++d) {
                ++histogram[d][(key >> (8 * d)) & 0xff];
            }
        }
        // Least significant byte first; a byte every key shares leaves the order as it is.
        for (uint32_t d = 0; d < 8; ++d) {
            uint32_t* counts = histogram[d];
            if (counts[(source[0].key >> (8 * d)) & 0xff] == count) {
                continue;
            }
            uint32_t offset = 0;
            for (uint32_t b = 0; b < 256; ++b) {
                const uint32_t c = counts[b];
                counts[b] = offset;
                offset += c;
            }
            for (uint32_t i = 0; i < count; ++i) {
                destination[counts[(source[i].key >> (8 * d)) & 0xff]++] = source[i];
            }
            std::swap(source, destination);
        }
        PRenderQueueEntry** tail = &head;
        for (uint32_t i = 0; i < count; ++i) {
            append(tail, source[i].entry);
        }
        *tail = nullptr;
    } else {
        head = mergeSortList(pending);
    }
    pending = nullptr;
    pendingCount = 0;
    return head;
}

PRenderQueueEntry* splitRenderListByLayers(PRenderQueueEntry* list, uint64_t layerBits,
                                           PRenderQueueEntry*& inLayers, PRenderQueueEntry*& outOfLayers,
                                           PRenderQueueStatistics* inStatistics,
                                           PRenderQueueStatistics* outStatistics)
{
    inLayers = nullptr;
    outOfLayers = nullptr;
    PRenderQueueEntry** inTail = &inLayers;
    PRenderQueueEntry** outTail = &outOfLayers;
    PRenderQueueEntry* last = nullptr;
    for (PRenderQueueEntry* entry = list; entry != nullptr;) {
        PRenderQueueEntry* next = entry->right;
        const bool inside = entry->instance->isInLayers(layerBits);
        append(inside ? inTail : outTail, entry);
        PRenderQueueStatistics* statistics = inside ? inStatistics : outStatistics;
        if (statistics != nullptr) {
            statistics->add(entry->instance);
        }
        last = entry;
        entry = next;
    }
    *inTail = nullptr;
    *outTail = nullptr;
    return last;
}

} // namespace Ruviv
