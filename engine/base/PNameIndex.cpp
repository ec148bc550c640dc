#include "base/PNameIndex.h"

#include "base/PMemory.h"

#include <cstring>

namespace Ruviv {

namespace {

constexpr uint32_t kSmallestTable = 64;
constexpr uint32_t kSmallestQueue = 256;
// How many placements ahead of the current one the batch starts loading the table's memory.
constexpr uint32_t kPrefetchDistance = 8;
// The largest table: 2^31 slots, for 2^30 nodes.
constexpr uint32_t kLargestTable = 1u << 31;

bool sameKey(const PNameTreeNode* node, uint32_t hash, const char* text)
{
    const PNameKey& key = node->getNameKey();
    if (key.hash != hash) {
        return false;
    }
    const char* nodeText = key.text != nullptr ? key.text : "";
    return std::strcmp(nodeText, text != nullptr ? text : "") == 0;
}

} // namespace

PNameIndex::~PNameIndex()
{
    PMemory::freeAligned(slots);
    PMemory::freeAligned(queue);
}

uint32_t PNameIndex::slotOf(uint32_t hash) const
{
    // Names that differ in their last letter have neighbouring hashes: a multiplicative spread keeps
    // them from forming runs in the table.
    return shift == 32 ? 0 : (hash * 0x9E3779B9u) >> shift;
}

bool PNameIndex::rehash(uint32_t capacity)
{
    const size_t bytes = size_t{capacity} * sizeof(Slot);
    auto* table = static_cast<Slot*>(PMemory::allocate(bytes));
    if (table == nullptr) {
        return false;
    }
    std::memset(static_cast<void*>(table), 0, bytes);
    Slot* old = slots;
    const uint32_t oldSize = slots != nullptr ? mask + 1 : 0;
    slots = table;
    mask = capacity - 1;
    shift = 32 - static_cast<uint32_t>(__builtin_ctz(capacity));
    for (uint32_t i = 0; i < oldSize; ++i) {
        if (old[i].node != nullptr) {
            place(old[i].node, old[i].hash);
        }
    }
    PMemory::freeAligned(old);
    return true;
}

void PNameIndex::place(PNameTreeNode* node, uint32_t hash)
{
    uint32_t slot = slotOf(hash);
    while (slots[slot].node != nullptr) {
        slot = (slot + 1) & mask;
    }
    slots[slot] = Slot{node, hash};
}

bool PNameIndex::reserve(uint32_t wanted)
{
    if (!usable || wanted > kLargestTable / 2) {
        return false;
    }
    // The inserts up to `wanted` queue first, so the queue takes them all without growing.
    const uint32_t placed = count;
    if (wanted > placed && !growQueue(wanted - placed)) {
        return false;
    }
    uint32_t capacity = slots != nullptr ? mask + 1 : kSmallestTable;
    while (capacity / 2 < wanted) {
        capacity *= 2;
    }
    return (slots != nullptr && capacity == mask + 1) || rehash(capacity);
}

bool PNameIndex::growQueue(uint32_t wanted)
{
    if (wanted <= room) {
        return true;
    }
    auto* larger = static_cast<PNameTreeNode**>(PMemory::allocate(size_t{wanted} * sizeof(PNameTreeNode*)));
    if (larger == nullptr) {
        return false;
    }
    const uint32_t waiting = queued.load(std::memory_order_relaxed);
    if (waiting != 0) {
        std::memcpy(static_cast<void*>(larger), queue, size_t{waiting} * sizeof(PNameTreeNode*));
    }
    PMemory::freeAligned(queue);
    queue = larger;
    room = wanted;
    return true;
}

void PNameIndex::insert(PNameTreeNode* node)
{
    if (!usable) {
        return;
    }
    const uint32_t waiting = queued.load(std::memory_order_relaxed);
    // Doubling keeps the copies linear in the number of inserts.
    if (waiting == room && (room > kLargestTable / 2 || !growQueue(room == 0 ? kSmallestQueue : room * 2))) {
        // Without room to queue, the queue is placed and the node goes straight into the table.
        placeQueue();
        if (!usable) {
            return;
        }
        if (!makeRoom(count + 1)) {
            giveUp();
            return;
        }
        place(node, node->getNameKey().hash);
        ++count;
        return;
    }
    queue[waiting] = node;
    queued.store(waiting + 1, std::memory_order_relaxed);
}

void PNameIndex::flush() const
{
    if (queued.load(std::memory_order_acquire) == 0) {
        return;
    }
    PScopedMutexLock lock(queueMutex);
    if (queued.load(std::memory_order_relaxed) != 0) {
        const_cast<PNameIndex*>(this)->placeQueue();
    }
}

void PNameIndex::placeQueue()
{
    const uint32_t waiting = queued.load(std::memory_order_relaxed);
    if (waiting == 0) {
        return;
    }
    if (!usable || !makeRoom(count + waiting)) {
        giveUp();
        // Published for the searches that wait on the mutex or come later.
        queued.store(0, std::memory_order_release);
        return;
    }
    for (uint32_t i = 0; i < waiting; ++i) {
        if (i + kPrefetchDistance < waiting) {
            __builtin_prefetch(&slots[slotOf(queue[i + kPrefetchDistance]->getNameKey().hash)]);
        }
        place(queue[i], queue[i]->getNameKey().hash);
    }
    count += waiting;
    queued.store(0, std::memory_order_release);
}

bool PNameIndex::makeRoom(uint32_t total)
{
    return total <= (slots != nullptr ? (mask + 1) / 2 : 0) || reserve(total);
}

void PNameIndex::giveUp()
{
    clear();
    usable = false;
}

void PNameIndex::erase(const PNameTreeNode* node)
{
    placeQueue();
    if (slots == nullptr) {
        return;
    }
    uint32_t slot = slotOf(node->getNameKey().hash);
    while (slots[slot].node != node) {
        if (slots[slot].node == nullptr) {
            return;
        }
        slot = (slot + 1) & mask;
    }
    // Backward shift: every node of the run behind the hole whose home slot does not lie between the
    // hole and itself moves into the hole, so no search ever stops at a gap before its node.
    uint32_t hole = slot;
    for (uint32_t next = (hole + 1) & mask; slots[next].node != nullptr; next = (next + 1) & mask) {
        const uint32_t home = slotOf(slots[next].hash);
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole] = Slot{};
    --count;
}

PNameTreeNode* PNameIndex::find(uint32_t hash, const char* text) const
{
    flush();
    if (slots == nullptr) {
        return nullptr;
    }
    // Each slot keeps its node's hash, so a probe touches a record only when the hash matches.
    for (uint32_t slot = slotOf(hash); slots[slot].node != nullptr; slot = (slot + 1) & mask) {
        if (slots[slot].hash == hash && sameKey(slots[slot].node, hash, text)) {
            return slots[slot].node;
        }
    }
    return nullptr;
}

void PNameIndex::clear()
{
    PMemory::freeAligned(slots);
    PMemory::freeAligned(queue);
    queue = nullptr;
    room = 0;
    queued.store(0, std::memory_order_relaxed);
    slots = nullptr;
    mask = 0;
    shift = 32;
    count = 0;
    usable = true;
}

} // namespace Ruviv
