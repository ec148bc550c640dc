#include "base/PRedBlackTree.h"

#include "base/PMemory.h"

#include <cstring>

// A batch keeps the nodes of a name tree aside while they arrive in runs of rising or falling keys, as
// the names of a database file do, and links them all in one build: a rebalancing per insert costs
// several rotations for keys that arrive in order, the build costs one merge of the runs and one write
// per node. A node kept aside is checked against the tree and the runs when it arrives, so a taken
// name is refused then, as by a single insert. Names filed one at a time by code are kept aside the
// same way, in or out of a batch. The links change, never the order: the neighbours the last insert
// learned stay its neighbours, which lets reads on other threads ask isFreeNextToLast while a
// read links the nodes kept aside.

namespace Ruviv {

namespace {

// Nodes a batch first makes room for; the room doubles as they arrive.
constexpr uint32_t kFirstPendingRoom = 1024;
// A batch much smaller than the tree it joins is linked node by node: a build rewrites every node.
constexpr uint32_t kRebuildRatio = 8;

uint32_t floorLog2(uint32_t value)
{
    return 31 - static_cast<uint32_t>(__builtin_clz(value));
}

} // namespace

void PRedBlackTree::beginBatch()
{
    keepingAside = isNameTree();
    inBatch = true;
}

void PRedBlackTree::endBatch()
{
    settle();
    keepingAside = isNameTree();
    inBatch = false;
    PMemory::freeAligned(pending);
    pending = nullptr;
    pendingCapacity = 0;
}

void PRedBlackTree::abandon()
{
    keepingAside = isNameTree();
    root = &header;
    lastInserted = nullptr;
    lastNeighboursKnown = false;
    pendingCount = 0;
    runCount = 0;
    finishSettle();
}

void PRedBlackTree::settleShared() const
{
    // Reads on other threads wait here, and find the nodes linked when they get the mutex.
    PScopedMutexLock lock(settleMutex);
    if (unsettled.load(std::memory_order_relaxed)) {
        const_cast<PRedBlackTree*>(this)->linkPending();
    }
}

void PRedBlackTree::finishSettle()
{
    // A large room outside a batch served one burst of inserts: it is not kept for the tree's life.
    if (!inBatch && pendingCapacity > kFirstPendingRoom) {
        PMemory::freeAligned(pending);
        pending = nullptr;
        pendingCapacity = 0;
    }
    unsettled.store(false, std::memory_order_release);
}

int PRedBlackTree::compareEntry(const PendingNode& entry, const void* key) const
{
    const uint32_t hash = static_cast<const PNameKey*>(key)->hash;
    if (entry.hash != hash) {
        return entry.hash > hash ? 1 : -1;
    }
    return compareNameKey(entry.node, key);
}

bool PRedBlackTree::entryLess(const PendingNode& a, const PendingNode& b) const
{
    if (a.hash != b.hash) {
        return a.hash < b.hash;
    }
    return compareNameKey(a.node, keyOf(b.node)) < 0;
}

PResult PRedBlackTree::insertInBatch(PRedBlackTreeNode* node, const void* key)
{
    PRedBlackTreeNode* below = nullptr;
    PRedBlackTreeNode* above = nullptr;
    Place place = placeNextToLast(key, below, above);
    if (place == Place::Taken) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    // A node next to the last one continues its run when it keeps the run's direction; one that sorts
    // elsewhere starts a run after a search of the tree and of every run.
    const bool nextToLast = place == Place::Between;
    if (!nextToLast && placeAmongAll(key, below, above) == Place::Taken) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    const bool falling = nextToLast && above == lastInserted;
    bool newRun = !nextToLast || runCount == 0;
    if (!newRun) {
        const PendingRun& run = runs[runCount - 1];
        const bool single = pendingCount - run.start == 1;
        newRun = !single && run.falling != falling;
    }
    if (newRun && runCount == kMaxBatchRuns) {
        // Keys in no few runs: the batch links what it holds and the rest inserts at once.
        linkPending();
        keepingAside = false;
        return insert(node);
    }
    if (!keepAside(node, static_cast<const PNameKey*>(key)->hash, newRun, falling)) {
        linkPending();
        keepingAside = false;
        return insert(node);
    }
    lastInserted = node;
    lastBelow = below;
    lastAbove = above;
    lastNeighboursKnown = true;
    return PE_RESULT_NO_ERROR;
}

bool PRedBlackTree::keepAside(PRedBlackTreeNode* node, uint32_t hash, bool newRun, bool falling)
{
    if (pendingCount == pendingCapacity) {
        const uint32_t grown = pendingCapacity == 0 ? kFirstPendingRoom : pendingCapacity * 2;
        if (grown <= pendingCapacity) {
            return false;
        }
        auto* larger = static_cast<PendingNode*>(PMemory::allocate(sizeof(PendingNode) * grown));
        if (larger == nullptr) {
            return false;
        }
        if (pendingCount != 0) {
            std::memcpy(static_cast<void*>(larger), pending, sizeof(PendingNode) * pendingCount);
        }
        PMemory::freeAligned(pending);
        pending = larger;
        pendingCapacity = grown;
    }
    if (newRun) {
        runs[runCount++] = {pendingCount, false};
    } else if (pendingCount - runs[runCount - 1].start == 1) {
        runs[runCount - 1].falling = falling;
    }
    pending[pendingCount++] = {hash, node};
    // Read as in the tree, and as nothing else: every walk links the nodes kept aside first.
    node->left = &header;
    node->right = &header;
    node->parentWord = reinterpret_cast<uintptr_t>(&header);
    unsettled.store(true, std::memory_order_release);
    return true;
}

PRedBlackTree::Place PRedBlackTree::placeAmongAll(const void* key, PRedBlackTreeNode*& below,
                                                  PRedBlackTreeNode*& above) const
{
    below = nullptr;
    above = nullptr;
    for (PRedBlackTreeNode* current = root; current != &header;) {
        const int side = compareNameKey(current, key);
        if (side == 0) {
            return Place::Taken;
        }
        if (side < 0) {
            below = current;
            current = current->right;
        } else {
            above = current;
            current = current->left;
        }
    }
    for (uint32_t r = 0; r < runCount; ++r) {
        const uint32_t start = runs[r].start;
        const uint32_t end = r + 1 < runCount ? runs[r + 1].start : pendingCount;
        const bool falling = runs[r].falling;
        // The run in rising order: position i is entry start + i, or end - 1 - i when it falls.
        auto at = [&](uint32_t i) -> const PendingNode& {
            return pending[falling ? end - 1 - i : start + i];
        };
        uint32_t low = 0;
        uint32_t high = end - start;
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            const int side = compareEntry(at(middle), key);
            if (side == 0) {
                return Place::Taken;
            }
            if (side < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        if (low > 0) {
            PRedBlackTreeNode* candidate = at(low - 1).node;
            if (below == nullptr || compareNameKey(below, keyOf(candidate)) < 0) {
                below = candidate;
            }
        }
        if (low < end - start) {
            PRedBlackTreeNode* candidate = at(low).node;
            if (above == nullptr || compareNameKey(above, keyOf(candidate)) > 0) {
                above = candidate;
            }
        }
    }
    return Place::Between;
}

void PRedBlackTree::linkPending()
{
    if (pendingCount == 0) {
        finishSettle();
        return;
    }
    // The tree is counted only as far as a build would still pay: a few nodes linked while the tree
    // is read between inserts then cost no walk of the whole tree each time.
    const uint64_t rebuildLimit = uint64_t{pendingCount} * kRebuildRatio;
    uint64_t treeCount = 0;
    for (PRedBlackTreeNode* node = root == &header ? nullptr : leftmost(root);
         node != nullptr && treeCount <= rebuildLimit; node = nextOf(node)) {
        ++treeCount;
    }
    const uint64_t total = treeCount + pendingCount;
    auto* sorted = total <= UINT32_MAX / 2 && treeCount <= rebuildLimit
                       ? static_cast<PendingNode*>(PMemory::allocate(sizeof(PendingNode) * total))
                       : nullptr;
    if (sorted == nullptr) {
        linkPendingOneByOne();
        return;
    }
    // The tree and each run are segments of rising keys, laid out by their smallest keys: runs of
    // names that sort apart, as the classes of a file mostly give, then stand in order already, and
    // only segments that overlap are merged.
    struct Segment
    {
        PendingNode low;
        PendingNode high;
        uint32_t run;
    };
    constexpr uint32_t kTreeSegment = UINT32_MAX;
    Segment segments[kMaxBatchRuns + 1];
    uint32_t segmentCount = 0;
    if (treeCount != 0) {
        PRedBlackTreeNode* low = leftmost(root);
        PRedBlackTreeNode* high = rightmost(root);
        segments[segmentCount++] = {{static_cast<PNameTreeNode*>(low)->getNameKey().hash, low},
                                    {static_cast<PNameTreeNode*>(high)->getNameKey().hash, high},
                                    kTreeSegment};
    }
    for (uint32_t r = 0; r < runCount; ++r) {
        const uint32_t start = runs[r].start;
        const uint32_t end = r + 1 < runCount ? runs[r + 1].start : pendingCount;
        const PendingNode& first = pending[start];
        const PendingNode& final = pending[end - 1];
        segments[segmentCount++] = runs[r].falling ? Segment{final, first, r} : Segment{first, final, r};
    }
    for (uint32_t i = 1; i < segmentCount; ++i) {
        const Segment moved = segments[i];
        uint32_t j = i;
        for (; j > 0 && entryLess(moved.low, segments[j - 1].low); --j) {
            segments[j] = segments[j - 1];
        }
        segments[j] = moved;
    }
    uint32_t bounds[kMaxBatchRuns + 2];
    uint32_t boundCount = 0;
    uint32_t filled = 0;
    bool ordered = true;
    bounds[boundCount++] = 0;
    for (uint32_t s = 0; s < segmentCount; ++s) {
        ordered = ordered && (s == 0 || entryLess(segments[s - 1].high, segments[s].low));
        if (segments[s].run == kTreeSegment) {
            for (PRedBlackTreeNode* node = leftmost(root); node != nullptr; node = nextOf(node)) {
                sorted[filled++] = {static_cast<PNameTreeNode*>(node)->getNameKey().hash, node};
            }
        } else {
            const uint32_t r = segments[s].run;
            const uint32_t start = runs[r].start;
            const uint32_t end = r + 1 < runCount ? runs[r + 1].start : pendingCount;
            for (uint32_t i = start; i < end; ++i) {
                sorted[filled++] = pending[runs[r].falling ? end - 1 - (i - start) : i];
            }
        }
        bounds[boundCount++] = filled;
    }
    PendingNode* block = sorted;
    PendingNode* scratch = nullptr;
    if (!ordered) {
        scratch = static_cast<PendingNode*>(PMemory::allocate(sizeof(PendingNode) * total));
        if (scratch == nullptr) {
            PMemory::freeAligned(sorted);
            linkPendingOneByOne();
            return;
        }
    }
    // Overlapping segments are merged pairwise until one is left.
    PendingNode* other = scratch;
    while (!ordered && boundCount > 2) {
        uint32_t merged = 1;
        for (uint32_t s = 0; s + 1 < boundCount; s += 2) {
            const uint32_t begin = bounds[s];
            const uint32_t middle = bounds[s + 1];
            const uint32_t end = s + 2 < boundCount ? bounds[s + 2] : middle;
            uint32_t a = begin;
            uint32_t b = middle;
            uint32_t out = begin;
            while (a < middle && b < end) {
                other[out++] = entryLess(sorted[b], sorted[a]) ? sorted[b++] : sorted[a++];
            }
            while (a < middle) {
                other[out++] = sorted[a++];
            }
            while (b < end) {
                other[out++] = sorted[b++];
            }
            bounds[merged++] = end;
        }
        boundCount = merged;
        PendingNode* swap = sorted;
        sorted = other;
        other = swap;
    }
    // Every level full but the deepest, whose nodes are red when it is not full: every path then
    // passes as many black nodes, and no red node has a red child.
    const auto count = static_cast<uint32_t>(total);
    const uint32_t redDepth = (count & (count + 1)) == 0 ? UINT32_MAX : floorLog2(count);
    root = buildBalanced(sorted, count, &header, 0, redDepth);
    PMemory::freeAligned(block);
    PMemory::freeAligned(scratch);
    pendingCount = 0;
    runCount = 0;
    finishSettle();
}

void PRedBlackTree::linkPendingOneByOne()
{
    const uint32_t count = pendingCount;
    pendingCount = 0;
    runCount = 0;
    // Each node was checked on arrival, so the descent meets no equal key.
    for (uint32_t i = 0; i < count; ++i) {
        PRedBlackTreeNode* node = pending[i].node;
        const void* key = keyOf(node);
        PRedBlackTreeNode* parent = &header;
        int side = 0;
        for (PRedBlackTreeNode* current = root; current != &header;) {
            side = compareNameKey(current, key);
            parent = current;
            current = side < 0 ? current->right : current->left;
        }
        link(node, toNode(parent), side > 0);
    }
    finishSettle();
}

PRedBlackTreeNode* PRedBlackTree::buildBalanced(const PendingNode* sorted, uint32_t count,
                                                PRedBlackTreeNode* parent, uint32_t depth, uint32_t redDepth)
{
    if (count == 0) {
        return &header;
    }
    const uint32_t middle = count / 2;
    PRedBlackTreeNode* node = sorted[middle].node;
    // The nodes were made long before the build: the children's are asked for while this one is
    // written.
    if (count > 2) {
        __builtin_prefetch(sorted[middle / 2].node, 1);
        __builtin_prefetch(sorted[middle + 1 + (count - middle - 1) / 2].node, 1);
    }
    node->parentWord = reinterpret_cast<uintptr_t>(parent) | (depth == redDepth ? 1 : 0);
    node->left = buildBalanced(sorted, middle, node, depth + 1, redDepth);
    node->right = buildBalanced(sorted + middle + 1, count - middle - 1, node, depth + 1, redDepth);
    return node;
}

} // namespace Ruviv
