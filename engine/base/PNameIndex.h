#pragma once

#include "base/PRedBlackTree.h"

#include <cstdint>

namespace Ruviv {

// A hash index of the nodes of a name tree, beside the tree: it finds a node by its name key in
// constant time, while the tree keeps the nodes' order. Open addressing with linear probing over a
// power-of-two table at most half full, each slot's hash kept beside it; the nodes belong to their records, the index only points
// at them. When the table cannot grow (memory ran out) the index gives up: it empties itself and
// answers isUsable false until clear, and the owner searches its tree instead.
// Not internally locked: the owner serialises access, as for its tree.
class PNameIndex
{
public:
    PNameIndex() = default;
    ~PNameIndex();
    PNameIndex(const PNameIndex&) = delete;
    PNameIndex& operator=(const PNameIndex&) = delete;

    bool isUsable() const { return usable; }
    // Adds a node whose name key no indexed node has. Without memory the index gives up.
    void insert(PNameTreeNode* node);
    // Removes an indexed node; a node not in the index is ignored.
    void erase(const PNameTreeNode* node);
    // The indexed node whose key is {hash, text}, or null (also while the index is not usable).
    PNameTreeNode* find(uint32_t hash, const char* text) const;
    // Starts loading the table's memory where a search for `hash` begins, for a search or insert that
    // follows soon after other work.
    void prefetch(uint32_t hash) const
    {
        if (slots != nullptr) {
            __builtin_prefetch(&slots[slotOf(hash)]);
        }
    }
    // Makes room for `count` nodes in all, so that as many inserts grow nothing; false (nothing
    // changed) without memory.
    bool reserve(uint32_t count);
    // Forgets every node and frees the table; the index is usable again.
    void clear();
    uint32_t getCount() const { return count; }

private:
    uint32_t slotOf(uint32_t hash) const;
    [[nodiscard]] bool rehash(uint32_t capacity);

    void place(PNameTreeNode* node, uint32_t hash);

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
};

} // namespace Ruviv
