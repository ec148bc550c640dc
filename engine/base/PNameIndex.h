#pragma once

#include "base/PMutex.h"
#include "base/PRedBlackTree.h"

#include <atomic>
#include <cstdint>

namespace Ruviv {

// A hash index of the nodes of a name tree, beside the tree: it finds a node by its name key in
// constant time, while the tree keeps the nodes' order. Open addressing with linear probing over a
// power-of-two table at most half full, each slot's hash kept beside it; the nodes belong to their records,
// the index only points at them. When the table cannot grow (memory ran out) the index gives up: it empties
// itself and answers isUsable false until clear, and the owner searches its tree instead. Inserts are queued
// and placed in the table in one batch by the next search or erase: a table larger than the caches costs a
// memory load per placement, and a batch overlaps those loads. The owner serialises changes, as for its tree;
// searches may run on several threads at once while nothing changes (the one that finds a queue places it
// under the index's own mutex).
class PNameIndex
{
public:
    PNameIndex() = default;
    ~PNameIndex();
    PNameIndex(const PNameIndex&) = delete;
    PNameIndex& operator=(const PNameIndex&) = delete;

    // Answered after flush: placing the queue may find no memory.
    bool isUsable() const { return usable; }
    // Adds a node whose name key no indexed node has. Without memory the index gives up.
    void insert(PNameTreeNode* node);
    // Places the queued inserts in the table.
    void flush() const;
    // Removes an indexed node; a node not in the index is ignored.
    void erase(const PNameTreeNode* node);
    // The indexed node whose key is {hash, text}, or null (also while the index is not usable).
    PNameTreeNode* find(uint32_t hash, const char* text) const;
    // Makes room for `count` nodes in all, in the queue and the table, so that as many inserts grow
    // nothing; false without memory (the index keeps what it had and works on).
    bool reserve(uint32_t count);
    // Forgets every node and frees the table; the index is usable again.
    void clear();
    // Indexed nodes, queued ones included.
    uint32_t getCount() const { return count + queued.load(std::memory_order_relaxed); }

private:
    uint32_t slotOf(uint32_t hash) const;
    [[nodiscard]] bool rehash(uint32_t capacity);

    void place(PNameTreeNode* node, uint32_t hash);
    void placeQueue();
    // Room in the queue for `wanted` inserts in all; false (the queue as it was) without memory.
    [[nodiscard]] bool growQueue(uint32_t wanted);
    // Grows the table for `total` nodes when needed; false without memory.
    [[nodiscard]] bool makeRoom(uint32_t total);
    void giveUp();

    struct Slot
    {
        PNameTreeNode* node = nullptr;
        uint32_t hash = 0;
    };

    Slot* slots = nullptr;
    // Table size minus 1 (0 without table) and the log2 of the size.
    uint32_t mask = 0;
    uint32_t shift = 32;
    uint32_t count = 0;
    bool usable = true;
    // Inserts not placed yet: queued of them in a block of room records.
    PNameTreeNode** queue = nullptr;
    uint32_t room = 0;
    std::atomic<uint32_t> queued{0};
    mutable PMutex queueMutex;
};

} // namespace Ruviv
