#pragma once

#include "base/PError.h"
#include "base/PMutex.h"

#include <atomic>
#include <cstdint>

namespace Ruviv {

class PRedBlackTree;

// The link of a record in an intrusive red-black tree: left, right and a parent word whose bit 0 is
// the colour (1 red, 0 black). The record that embeds the node owns it and holds its key; the tree
// never allocates or frees nodes. A node that is in no tree points to itself.
class PRedBlackTreeNode
{
public:
    PRedBlackTreeNode() : left(this), right(this), parentWord(reinterpret_cast<uintptr_t>(this)) {}
    PRedBlackTreeNode(const PRedBlackTreeNode&) = delete;
    PRedBlackTreeNode& operator=(const PRedBlackTreeNode&) = delete;

    // False after construction and after the node was erased from its tree.
    bool isInTree() const { return getParentLink() != this; }
    bool isRed() const { return (parentWord & 1) != 0; }

private:
    friend class PRedBlackTree;

    PRedBlackTreeNode* getParentLink() const
    {
        return reinterpret_cast<PRedBlackTreeNode*>(parentWord & ~uintptr_t(1));
    }
    void setParentLink(PRedBlackTreeNode* parent)
    {
        parentWord = reinterpret_cast<uintptr_t>(parent) | (parentWord & 1);
    }
    void setRed(bool red) { parentWord = (parentWord & ~uintptr_t(1)) | (red ? 1 : 0); }
    void unlink();

    PRedBlackTreeNode* left;
    PRedBlackTreeNode* right;
    uintptr_t parentWord;
};

// Key of a record in a name tree: the name's hashName and the name text (owned by the record).
struct PNameKey
{
    uint32_t hash = 0;
    const char* text = nullptr;
};

// A tree node followed by a name key: the base of every record that sits in a name tree (objects by
// name, class descriptors by element name).
class PNameTreeNode : public PRedBlackTreeNode
{
public:
    const PNameKey& getNameKey() const { return nameKey; }
    // Sets the key to {hashName(text), text}; the text is not copied and must outlive the key. The node
    // must not be in a tree while its key changes.
    void setNameKey(const char* text);
    // Sets the key with a hash the caller computed (for example continued over a suffix).
    void setNameKey(uint32_t hash, const char* text);

private:
    PNameKey nameKey;
};

// An intrusive red-black tree ordered by a comparison each tree supplies. The header is also the
// sentinel that every leaf and the root's parent point to; an empty tree's root is the header.
// Not internally locked: the owner serialises changes. Reads may run on several threads at once while
// nothing changes; the first read after inserts kept aside links them under the tree's own mutex.
class PRedBlackTree
{
public:
    // Compares the key of `node` with `key`: positive when the node's key is greater, negative when it
    // is smaller, 0 when they are equal.
    using CompareFunction = int (*)(const PRedBlackTreeNode* node, const void* key);
    // The key of a node, in the form CompareFunction takes.
    using KeyFunction = const void* (*)(const PRedBlackTreeNode* node);

    // A name tree: every node is a PNameTreeNode, compared by compareNameKey.
    PRedBlackTree() : PRedBlackTree(&compareNameKey, &getNameKeyOf) {}
    PRedBlackTree(CompareFunction compare, KeyFunction keyOf);
    // Leaves the nodes as they are: they belong to their records.
    ~PRedBlackTree();
    PRedBlackTree(const PRedBlackTree&) = delete;
    PRedBlackTree& operator=(const PRedBlackTree&) = delete;

    // Links the node (which must be in no tree) in key order. PE_RESULT_NAME_ALREADY_EXISTS when a node
    // with an equal key is present (nothing changes); PE_RESULT_INVALID_ARGUMENT for a node already in a
    // tree. A key that sorts next to the one inserted before it, as keys arriving in rising or falling
    // order do, is placed without a descent from the root.
    PResult insert(PRedBlackTreeNode* node);
    // A name tree keeps its inserts aside (another tree inserts at once): each node is checked against
    // the tree as by a single insert, but one that sorts next to the node before it is kept aside with
    // the others of its run, and the runs are linked in one balanced build when anything else reads or
    // changes the tree. The order and every result are those of single inserts; only the shape
    // differs. After kMaxBatchRuns runs, or without memory, the tree links what it holds and inserts at
    // once until the next beginBatch, endBatch, clear or abandon. Nodes kept aside read as in the tree.
    // A batch, for a tree filled by many names at once, keeps the room of the nodes kept aside until
    // endBatch, which links them; outside a batch a settle frees a large room.
    void beginBatch();
    void endBatch();
    // Unlinks a node of this tree; the node points to itself afterwards. A node in no tree is ignored.
    void erase(PRedBlackTreeNode* node);
    // Links the node (in no tree) as the left or right child of `parent`, a node of this tree whose
    // child on that side is missing (null parent: the tree is empty), and rebalances. For an owner
    // that found the place by its own descent; the caller guarantees the order.
    void insertAt(PRedBlackTreeNode* node, PRedBlackTreeNode* parent, bool asLeft);
    // Puts `by` (in no tree) in the place of `node` (in this tree), which then points to itself. The
    // caller guarantees that by's key sits where node's did in the order.
    void replace(PRedBlackTreeNode* node, PRedBlackTreeNode* by);
    // The node whose key equals `key`, or null.
    PRedBlackTreeNode* find(const void* key) const;
    // True when `key` sorts strictly between the node inserted last and its neighbour in the order,
    // so no node has it: an answer without a descent for keys that arrive in order. False says
    // nothing.
    bool isFreeNextToLast(const void* key) const;
    // Name trees only: the node whose key is {hashName(text), text}, or null.
    PRedBlackTreeNode* findByName(const char* text) const;
    // Takes every node out in one pass, without the rebalancing of an erase per node (each points to
    // itself afterwards).
    void clear();
    // Empties the tree at once without touching its nodes, for an owner that reaches every node
    // another way and is about to drop them all: each former node reads as in a tree until it is
    // passed to release.
    void abandon();
    // Makes a node of an abandoned tree point to itself (in no tree).
    static void release(PRedBlackTreeNode* node) { node->unlink(); }
    // Number of nodes (counted by a walk).
    uint32_t count() const;
    bool isEmpty() const { return !unsettled.load(std::memory_order_acquire) && root == &header; }

    // Descent from the root; every accessor answers null where the tree ends.
    PRedBlackTreeNode* getRoot() const { return settle(), toNode(root); }
    PRedBlackTreeNode* getLeft(const PRedBlackTreeNode* node) const { return settle(), toNode(node->left); }
    PRedBlackTreeNode* getRight(const PRedBlackTreeNode* node) const { return settle(), toNode(node->right); }
    PRedBlackTreeNode* getParent(const PRedBlackTreeNode* node) const
    {
        return settle(), toNode(node->getParentLink());
    }

    // In-order walk: the smallest node, the next greater or smaller one of a node in this tree, and the
    // greatest; null past either end.
    PRedBlackTreeNode* getFirst() const;
    PRedBlackTreeNode* getLast() const;
    PRedBlackTreeNode* getNext(const PRedBlackTreeNode* node) const;
    PRedBlackTreeNode* getPrevious(const PRedBlackTreeNode* node) const;

    // The comparison of name trees: by hash (the greater hash is the greater key), and for equal hashes
    // strcmp(key text, node text), so names of equal hash sit in descending text order. Null text
    // compares as the empty text.
    static int compareNameKey(const PRedBlackTreeNode* node, const void* key);
    static const void* getNameKeyOf(const PRedBlackTreeNode* node);

    // Most runs a batch keeps aside before it links them.
    static constexpr uint32_t kMaxBatchRuns = 32;

private:
    enum class Place { Between, Taken, Elsewhere };
    // A node kept aside by a batch, with its name hash so that sorting the runs seldom reads a node.
    struct PendingNode
    {
        uint32_t hash;
        PRedBlackTreeNode* node;
    };
    // A run of a batch: the nodes from `start` to the next run's start, in rising or falling order.
    struct PendingRun
    {
        uint32_t start;
        bool falling;
    };

    PRedBlackTreeNode* toNode(PRedBlackTreeNode* node) const { return node == &header ? nullptr : node; }
    // Only name trees keep inserts aside and search by name.
    bool isNameTree() const { return compare == &compareNameKey; }
    PRedBlackTreeNode* leftmost(PRedBlackTreeNode* node) const;
    PRedBlackTreeNode* rightmost(PRedBlackTreeNode* node) const;
    // The in-order walk without linking nodes kept aside.
    PRedBlackTreeNode* nextOf(const PRedBlackTreeNode* node) const;
    PRedBlackTreeNode* previousOf(const PRedBlackTreeNode* node) const;
    // Links the nodes a batch kept aside before the tree is read or changed.
    void settle() const
    {
        if (unsettled.load(std::memory_order_acquire)) {
            settleShared();
        }
    }
    void settleShared() const;
    // Marks the tree settled once nothing is kept aside, and frees a large room outside a batch.
    void finishSettle();
    [[nodiscard]] PResult insertInBatch(PRedBlackTreeNode* node, const void* key);
    // Where `key` sorts among the tree's nodes and those kept aside: Taken, or Between its two
    // neighbours (null at an end).
    Place placeAmongAll(const void* key, PRedBlackTreeNode*& below, PRedBlackTreeNode*& above) const;
    [[nodiscard]] bool keepAside(PRedBlackTreeNode* node, uint32_t hash, bool newRun, bool falling);
    void linkPending();
    void linkPendingOneByOne();
    PRedBlackTreeNode* buildBalanced(const PendingNode* sorted, uint32_t count, PRedBlackTreeNode* parent,
                                     uint32_t depth, uint32_t redDepth);
    bool entryLess(const PendingNode& a, const PendingNode& b) const;
    int compareEntry(const PendingNode& entry, const void* key) const;
    void rotateLeft(PRedBlackTreeNode* x);
    void rotateRight(PRedBlackTreeNode* x);
    void transplant(PRedBlackTreeNode* u, PRedBlackTreeNode* v);
    void insertFixup(PRedBlackTreeNode* z);
    void eraseFixup(PRedBlackTreeNode* x);
    // Where `key` sorts relative to the node inserted last: Between it and its neighbour in the
    // order (then below and above are the two, one of them null at an end), equal to one of them
    // (Taken), or Elsewhere (also without a last insert).
    Place placeNextToLast(const void* key, PRedBlackTreeNode*& below, PRedBlackTreeNode*& above) const;
    // Links the node under `parent` (null: as the root) and rebalances.
    void link(PRedBlackTreeNode* node, PRedBlackTreeNode* parent, bool asLeft);
    int compareKey(const PRedBlackTreeNode* node, const void* key) const;

    PRedBlackTreeNode header;
    PRedBlackTreeNode* root;
    CompareFunction compare;
    KeyFunction keyOf;
    // The node the last insert linked, while it is in the tree.
    PRedBlackTreeNode* lastInserted = nullptr;
    // While lastNeighboursKnown is set: the nodes before and after lastInserted in the order (null
    // at an end), as an insert between two neighbours learns them.
    PRedBlackTreeNode* lastBelow = nullptr;
    PRedBlackTreeNode* lastAbove = nullptr;
    bool lastNeighboursKnown = false;

    // Nodes kept aside in arrival order, and their runs. Name trees keep nodes aside until a give-up;
    // inBatch between beginBatch and endBatch. unsettled is set while any node is kept aside: the reads
    // of other threads test it before they touch a link.
    bool keepingAside;
    bool inBatch = false;
    std::atomic<bool> unsettled{false};
    mutable PMutex settleMutex;
    PendingNode* pending = nullptr;
    uint32_t pendingCount = 0;
    uint32_t pendingCapacity = 0;
    PendingRun runs[kMaxBatchRuns] = {};
    uint32_t runCount = 0;
};

} // namespace Ruviv
