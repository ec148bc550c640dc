#pragma once

#include "base/PError.h"
#include "base/PMemoryBase.h"
#include "core/PBase.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PFreelistAllocator;

// Numbers distinct fixed-size vertex records in the order they are first met and finds the number
// of a record met before. Records are hashed into 1024 buckets, each a tree ordered by hash whose
// nodes carry a chain of the records sharing that hash; a bucket's tree is rebuilt balanced every
// 51 insertions. Beside the buckets an open-addressed index of the nodes by hash answers a record
// met before without walking a tree, which a run of ascending hashes leaves as deep as its 50
// insertions between rebuilds. The table references the caller's records, which must stay alive and
// unchanged while it is used. One thread.
class PVertexAttributeTable : public PBase, public PMemoryBase
{
public:
    static PClassDescriptor classDescriptor;
    static constexpr uint32_t kBucketCount = 1024;
    // Insertions into one bucket after which its tree is rebuilt.
    static constexpr uint32_t kRebuildInterval = 50;

    struct Node
    {
        Node* next;
        Node* left;
        Node* right;
        const void* vertex;
        uint32_t hash;
        uint32_t index;
    };

    // A table of records of elementCount elements of elementSize bytes each.
    PVertexAttributeTable(uint32_t elementCount, uint32_t elementSize);
    ~PVertexAttributeTable() override;
    PVertexAttributeTable(const PVertexAttributeTable&) = delete;
    PVertexAttributeTable& operator=(const PVertexAttributeTable&) = delete;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // True when the node's record differs from the record in any element.
    virtual bool isDifferent(const Node* node, const void* vertex) const;
    // h = h x 131 + e over the elements (bytes here), wrapping in 32 bits.
    virtual uint32_t hash(const void* vertex) const;
    virtual void copyVertex(void* destination, const void* vertex) const;

    // The record's distinct number, adding it when new. When a node cannot be allocated the table
    // is flagged failed and the answer is the distinct count, which names no record.
    uint32_t addVertex(const void* vertex);
    uint32_t getDistinctCount() const { return distinctCount; }
    // True once a node could not be allocated: the numbers given since are not to be used.
    bool hasFailed() const { return failed; }
    uint32_t getElementCount() const { return elementCount; }
    uint32_t getRecordSize() const { return recordSize; }

    // Writes every distinct record at destination + number x record size; returns the distinct count.
    uint32_t writeVertices(void* destination) const;
    // The same, and element `column` of each record (32-bit elements) into columnValues at its
    // number when columnValues is given.
    uint32_t writeVertices(void* destination, uint32_t column, uint32_t* columnValues) const;
    // Element `column` of each record (32-bit elements) into output at its number: 1 null output,
    // 5 column not below the element count, else 0.
    PResult getColumn(uint32_t column, uint32_t* output) const;

    // Insertions into a bucket since its last rebuild (for tests of the balancing).
    uint32_t getInsertionCount(uint32_t bucket) const
    {
        return bucket < kBucketCount ? insertions[bucket] : 0;
    }
    const Node* getBucketRoot(uint32_t bucket) const
    {
        return bucket < kBucketCount ? roots[bucket] : nullptr;
    }

private:
    // Calls visit(node) for every node of every bucket, chains included.
    template <typename Visit> void forEachNode(Visit&& visit) const;
    void rebuildBucket(uint32_t bucket);
    // The node of an equal record in the index, or null.
    const Node* findIndexed(const void* vertex, uint32_t h) const;
    // Enters a new node in the index, growing it to keep it at most half full; without memory the
    // index is given up and the trees answer alone.
    void addIndexed(Node* node);

    PFreelistAllocator* allocator;
    uint32_t elementCount;
    uint32_t recordSize;
    Node* roots[kBucketCount];
    uint32_t insertions[kBucketCount];
    uint32_t distinctCount = 0;
    bool failed = false;
    // The index: a power-of-two number of slots (null = empty), or none.
    Node** indexSlots = nullptr;
    uint32_t indexMask = 0;
    bool indexLost = false;
};

// The table over records of 32-bit unsigned elements.
template <typename T> class PVertexTypeAttributeTable;

template <> class PVertexTypeAttributeTable<unsigned int> : public PVertexAttributeTable
{
public:
    explicit PVertexTypeAttributeTable(uint32_t elementCount) : PVertexAttributeTable(elementCount, 4) {}
    ~PVertexTypeAttributeTable() override = default;

    bool isDifferent(const Node* node, const void* vertex) const override;
    uint32_t hash(const void* vertex) const override;
    void copyVertex(void* destination, const void* vertex) const override;
};

// The table the COLLADA readers number index tuples with: one record is one corner's tuple.
class PVertexIntAttributeTable final : public PVertexTypeAttributeTable<unsigned int>
{
public:
    explicit PVertexIntAttributeTable(uint32_t elementCount) : PVertexTypeAttributeTable(elementCount) {}
    ~PVertexIntAttributeTable() override = default;
};

} // namespace Ruviv
