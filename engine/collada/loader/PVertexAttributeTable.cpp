/*
 * Gives each distinct vertex record a number in the order of first appearance and writes the
 * distinct records out by that number. addVertex hashes the record and tries an array of slots
 * first, then a binary tree per bucket ordered by hash, where records of equal hash hang in a
 * chain from one tree node. The trees hold every node; the slots are a shortcut that can be lost
 * without changing results. Nodes keep the caller's pointer, so the vertex data must stay in place
 * and unchanged until the last lookup or write.
 */
#include "collada/loader/PVertexAttributeTable.h"

#include "base/PFreelistAllocator.h"
#include "base/PMemory.h"

#include <cstring>

namespace Ruviv {

PClassDescriptor PVertexAttributeTable::classDescriptor(&PBase::classDescriptor);

namespace {

constexpr uint32_t kHashFactor = 131;
constexpr uint32_t kNodesPerBlock = 1000;

// Builds a balanced tree of the nodes [first, first + n), sorted by hash.
PVertexAttributeTable::Node* buildBalanced(PVertexAttributeTable::Node** first, size_t n)
{
    if (n == 0) {
        return nullptr;
    }
    // Five nodes split into two, the root and two; four into two, the root and one. Since the list
    // is sorted, the search order holds. Only left and right are set, so each node keeps its
    // chain.
    const size_t middle = n / 2;
    PVertexAttributeTable::Node* root = first[middle];
    root->left = buildBalanced(first, middle);
    root->right = buildBalanced(first + middle + 1, n - middle - 1);
    return root;
}

// Counts tree nodes only, not the chained ones, which matches what listInOrder puts into an array
// of this size.
size_t countTree(const PVertexAttributeTable::Node* node)
{
    size_t n = 0;
    // Right spines iteratively, left subtrees recursively: the depth is bounded by the rebuilds.
    for (; node != nullptr; node = node->right) {
        n += 1 + countTree(node->left);
    }
    return n;
}

// Visits the tree nodes and their chains; left subtrees by recursion, right spines by the loop.
template <typename Visit> void visitTree(const PVertexAttributeTable::Node* node, Visit& visit)
{
    for (; node != nullptr; node = node->right) {
        visitTree(node->left, visit);
        for (const PVertexAttributeTable::Node* chain = node; chain != nullptr; chain = chain->next) {
            visit(chain);
        }
    }
}

// The cursor is passed by reference so that the recursion and the loop fill one array without
// gaps. Chained nodes are left out and move with their head.
void listInOrder(PVertexAttributeTable::Node* node, PVertexAttributeTable::Node**& out)
{
    for (; node != nullptr; node = node->right) {
        listInOrder(node->left, out);
        *out++ = node;
    }
}

} // namespace

PVertexAttributeTable::PVertexAttributeTable(uint32_t elementCount, uint32_t elementSize)
    : allocator(new PFreelistAllocator(sizeof(Node), kNodesPerBlock, "PVertexAttributeTableNode")),
      elementCount(elementCount), recordSize(elementCount * elementSize)
{
    std::memset(roots, 0, sizeof(roots));
    std::memset(insertions, 0, sizeof(insertions));
}

PVertexAttributeTable::~PVertexAttributeTable()
{
    // Frees just the array of pointers; the nodes it points to belong to the allocator.
    PMemory::freeAligned(indexSlots);
    // The allocator gives all its blocks back at once; the nodes need no one-by-one release.
    delete allocator;
    std::memset(roots, 0, sizeof(roots));
}

bool PVertexAttributeTable::isDifferent(const Node* node, const void* vertex) const
{
    return std::memcmp(node->vertex, vertex, recordSize) != 0;
}

// Wraps at 32 bits by design of unsigned arithmetic. Different records can meet: the bytes 0 131
// and 1 0 both give 131, which is why a hash match is followed by isDifferent.
uint32_t PVertexAttributeTable::hash(const void* vertex) const
{
    const auto* bytes = static_cast<const uint8_t*>(vertex);
    uint32_t h = 0;
    for (uint32_t i = 0; i < recordSize; ++i) {
        h = h * kHashFactor + bytes[i];
    }
    return h;
}

void PVertexAttributeTable::copyVertex(void* destination, const void* vertex) const
{
    std::memcpy(destination, vertex, recordSize);
}

namespace {

// The index slot a hash starts its probe at: the hash mixed, so that hashes apart by a multiple of
// the slot count do not all start at one slot.
uint32_t indexSlot(uint32_t h, uint32_t mask)
{
    // The shift binds tighter than the "&". The mask is a power of two minus one, so the result
    // lies within the slots.
    return (h * 0x9E3779B1u) >> 7 & mask;
}

} // namespace

const PVertexAttributeTable::Node* PVertexAttributeTable::findIndexed(const void* vertex, uint32_t h) const
{
    // Ends at an empty slot, which exists because addIndexed grows the array before it is half
    // full. The mask wraps the probe from the last slot to the first.
    for (uint32_t slot = indexSlot(h, indexMask);; slot = (slot + 1) & indexMask) {
        const Node* node = indexSlots[slot];
        if (node == nullptr) {
            return nullptr;
        }
        // Comparing the stored hash first spares most record comparisons.
        if (node->hash == h && !isDifferent(node, vertex)) {
            return node;
        }
    }
}

void PVertexAttributeTable::addIndexed(Node* node)
{
    if (indexLost) {
        return;
    }
    // The new node is already counted here. With 1024 slots the mask is 1023, so the 512th node
    // (512 * 2 > 1023) doubles the array to 2048 before it is placed.
    if (indexSlots == nullptr || uint64_t{distinctCount} * 2 > indexMask) {
        const uint64_t slots = indexSlots == nullptr ? 1024 : (uint64_t{indexMask} + 1) * 2;
        auto** grown =
            slots <= UINT32_MAX ? static_cast<Node**>(PMemory::allocate(slots * sizeof(Node*))) : nullptr;
        // The old array is dropped too: filled further, it would in the end leave a probe no empty
        // slot to stop at. From then on lookups use the trees alone.
        if (grown == nullptr) {
            PMemory::freeAligned(indexSlots);
            indexSlots = nullptr;
            indexLost = true;
            return;
        }
        std::memset(grown, 0, slots * sizeof(Node*));
        const uint32_t mask = static_cast<uint32_t>(slots - 1);
        // A node's slot depends on the mask, so each one is placed anew. The nodes are known to be
        // distinct, so finding a free slot is enough.
        for (uint32_t i = 0; indexSlots != nullptr && i <= indexMask; ++i) {
            if (Node* moved = indexSlots[i]) {
                uint32_t slot = indexSlot(moved->hash, mask);
                while (grown[slot] != nullptr) {
                    slot = (slot + 1) & mask;
                }
                grown[slot] = moved;
            }
        }
        PMemory::freeAligned(indexSlots);
        indexSlots = grown;
        indexMask = mask;
    }
    uint32_t slot = indexSlot(node->hash, indexMask);
    while (indexSlots[slot] != nullptr) {
        slot = (slot + 1) & indexMask;
    }
    indexSlots[slot] = node;
}

uint32_t PVertexAttributeTable::addVertex(const void* vertex)
{
    const uint32_t h = hash(vertex);
    if (indexSlots != nullptr) {
        if (const Node* known = findIndexed(vertex, h)) {
            return known->index;
        }
    }
    // Masking picks a bucket correctly only while kBucketCount is a power of two.
    const uint32_t bucket = h & (kBucketCount - 1);
    // Find the tree node of the hash, or the empty place the new node goes.
    Node** place = &roots[bucket];
    // Smaller hashes lie to the left, larger to the right. Holding the address of the link, not
    // the node, lets one assignment below attach to a root, a child or the end of a chain.
    while (*place != nullptr && (*place)->hash != h) {
        place = (*place)->hash > h ? &(*place)->left : &(*place)->right;
    }
    for (; *place != nullptr; place = &(*place)->next) {
        if (!isDifferent(*place, vertex)) {
            return (*place)->index;
        }
    }
    Node* node = allocator != nullptr ? static_cast<Node*>(allocator->allocate()) : nullptr;
    if (node == nullptr) {
        // The number returned here stands for no stored record, so callers must ask hasFailed
        // before they use the numbers.
        failed = true;
        return distinctCount;
    }
    node->next = nullptr;
    node->left = nullptr;
    node->right = nullptr;
    node->vertex = vertex;
    node->hash = h;
    node->index = distinctCount++;
    *place = node;
    addIndexed(node);
    // Hashes arriving in rising order would turn the tree into a long list; rebuilding at
    // intervals limits that. The counter restarts even if the rebuild found no memory, so the next
    // attempt waits a full interval.
    if (++insertions[bucket] > kRebuildInterval) {
        rebuildBucket(bucket);
        insertions[bucket] = 0;
    }
    return node->index;
}

void PVertexAttributeTable::rebuildBucket(uint32_t bucket)
{
    const size_t n = countTree(roots[bucket]);
    auto** sorted = static_cast<Node**>(PMemory::allocate(n * sizeof(Node*)));
    if (sorted == nullptr) {
        // The tree stays as it is: still correct, only less balanced.
        return;
    }
    Node** cursor = sorted;
    listInOrder(roots[bucket], cursor);
    // Nodes are relinked, not moved, so the pointers in the slots stay valid.
    roots[bucket] = buildBalanced(sorted, n);
    PMemory::freeAligned(sorted);
}

// The order is by bucket and hash, not by number, so visitors must place their output by the
// node's index.
template <typename Visit> void PVertexAttributeTable::forEachNode(Visit&& visit) const
{
    for (const Node* root : roots) {
        visitTree(root, visit);
    }
}

uint32_t PVertexAttributeTable::writeVertices(void* destination) const
{
    return writeVertices(destination, 0, nullptr);
}

uint32_t PVertexAttributeTable::writeVertices(void* destination, uint32_t column,
                                              uint32_t* columnValues) const
{
    auto* bytes = static_cast<uint8_t*>(destination);
    // A column outside the record is ignored without an error here, whereas getColumn reports it.
    const bool withColumn = columnValues != nullptr && column < elementCount;
    forEachNode([&](const Node* node) {
        // The destination needs room for the distinct count times the record size; with 20-byte
        // records, number 3 starts at byte 60.
        copyVertex(bytes + size_t{node->index} * recordSize, node->vertex);
        if (withColumn) {
            columnValues[node->index] = static_cast<const uint32_t*>(node->vertex)[column];
        }
    });
    return distinctCount;
}

PResult PVertexAttributeTable::getColumn(uint32_t column, uint32_t* output) const
{
    if (output == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (column >= elementCount) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Reads elements as 32-bit values, so it suits tables whose elements are four bytes wide.
    forEachNode(
        [&](const Node* node) { output[node->index] = static_cast<const uint32_t*>(node->vertex)[column]; });
    return PE_RESULT_NO_ERROR;
}

bool PVertexTypeAttributeTable<unsigned int>::isDifferent(const Node* node, const void* vertex) const
{
    const auto* a = static_cast<const uint32_t*>(node->vertex);
    const auto* b = static_cast<const uint32_t*>(vertex);
    for (uint32_t i = 0; i < getElementCount(); ++i) {
        if (a[i] != b[i]) {
            return true;
        }
    }
    return false;
}

// Works on whole elements: 1 2 gives 1 * 131 + 2 = 133. It covers the same elements as
// isDifferent, so equal records get equal hashes and are found again.
uint32_t PVertexTypeAttributeTable<unsigned int>::hash(const void* vertex) const
{
    const auto* elements = static_cast<const uint32_t*>(vertex);
    uint32_t h = 0;
    for (uint32_t i = 0; i < getElementCount(); ++i) {
        h = h * kHashFactor + elements[i];
    }
    return h;
}

void PVertexTypeAttributeTable<unsigned int>::copyVertex(void* destination, const void* vertex) const
{
    std::memcpy(destination, vertex, size_t{getElementCount()} * sizeof(uint32_t));
}

} // namespace Ruviv
