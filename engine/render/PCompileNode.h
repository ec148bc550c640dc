#pragma once

#include "base/PThreadPool.h"
#include "render/PVisibleTraversal.h"
#include "scene/PNode.h"
#include "scene/PTraversal.h"

#include <cstdint>

namespace Ruviv {

class PCompileNode;

// A traversal that writes every node it pre-visits into an array, in visit order.
class PNodeListTraversal : public PTraversal
{
public:
    // The array must hold capacity nodes; nodes beyond it are counted but not stored.
    PNodeListTraversal(PNode** output, uint32_t capacity) : PTraversal(0), output(output), capacity(capacity)
    {
    }

    PTraversalResult preVisit(PNode* node, PTraversalContext* context) override;
    uint32_t getCount() const { return count; }

private:
    PNode** output;
    uint32_t capacity;
    uint32_t count = 0;
};

// One node of a compiled subtree: the node, the entry index of its parent and of its nearest render
// node ancestor (0 when that is the compile node).
struct PCompiledEntry
{
    PNode* node = nullptr;
    uint16_t parentIndex = 0;
    uint16_t renderAncestorIndex = 0;
};

// The flattened subtree of a compile node, in one heap block: the header, nodeCount entries (entry 0
// the compile node, every parent before its children, a node's children listed before any of theirs)
// and the entry indices of the render nodes in entry order. The per-frame fields are set by the
// node's render hook and read by its job.
struct PCompiledTable
{
    uint32_t nodeCount = 0;
    uint32_t renderNodeCount = 0;
    PTraversalContext* context = nullptr;
    PDeferredEntry* results = nullptr;
    PVisibleTraversal* traversal = nullptr;
    PCompiledEntry* entries = nullptr;
    uint32_t* renderNodes = nullptr;
};

// A node whose subtree is flattened once into a table and then, every frame, handed to a worker of
// the engine's queued pool instead of being walked: the worker brings the subtree's global matrices up
// to date and culls its render nodes, and the render traversal's flushDeferred gives the visible ones
// their forced hook, in table order, each with the context of its nearest visible render ancestor.
// Without a pool, without a table or without children it is walked like a plain node. The tables,
// batches and job freelist are used from the main thread only; a queued job owns the global
// matrices, stamps and visible flags of its subtree until it is retired. Subtrees of different
// compile nodes must not overlap.
class PCompileNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;

    // Most nodes a table holds: its indices are 16 bits wide.
    static constexpr uint32_t kMaxTableNodes = 65535;
    // Compile nodes queued in one batch before it is started.
    static constexpr uint32_t kBatchSize = 32;

    // The job that runs a compile node's table on a worker.
    class PCompileNodeThreadPoolJob : public PFreelistAllocatedThreadPoolJob
    {
    public:
        explicit PCompileNodeThreadPoolJob(PCompileNode* node) : node(node) {}
        // scratchMemory holds the map from entry index to result index (4 bytes per node).
        void run(void* scratchMemory, size_t scratchSize) override;

        PCompileNode* getNode() const { return node; }

    private:
        PCompileNode* node;
    };

    PCompileNode(PDatabase* database, const char* name);
    // Retires every queued job when this node's is among them, then frees the table.
    ~PCompileNode() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Takes the engine's queued pool (none: PE_RESULT_NO_ERROR, compile jobs stay off), makes the
    // job freelist and empties both batches. PE_RESULT_OUT_OF_MEMORY when the freelist cannot be
    // made. Main thread, at engine start-up.
    [[nodiscard]] static PResult initialiseJobs();
    // Retires the queued jobs, forgets the pool and destroys the freelist.
    static void terminateJobs();
    // Waits for every queued compile job and gives it back. Main thread; 0.
    static PResult finishAllJobs();
    // True while compile jobs can be queued.
    static bool hasWorkerPool();

    // Rebuilds the table from the subtree. A subtree of more than kMaxTableNodes nodes, or one whose
    // map does not fit a worker's scratch memory, keeps no table (reported); so does one whose table
    // cannot be allocated. Always PE_RESULT_NO_ERROR.
    PResult compile();
    // Null when the node keeps no table.
    const PCompiledTable* getTable() const { return table; }
    // The job of this frame until it is retired.
    const PCompileNodeThreadPoolJob* getJob() const { return job; }

    // The node's load, then compile.
    [[nodiscard]] PResult load(PParser& parser) override;
    // The base's check, then compile.
    [[nodiscard]] PResult onCloneComplete() override;
    // Queues the subtree's job and keeps the walk out of the children (stopTraversal); the children
    // are walked normally when the node has no table, no children or no pool, or when no job can be
    // queued. The result buffer comes from the traversal's scratch heap; without one nothing of the
    // subtree is drawn this frame.
    PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal) override;
    // Both compile.
    void onDescendantAdded(PNode* parent, PNode* child) override;
    void onDescendantRemoved(PNode* parent, PNode* child) override;
    // Retires every queued job when this node's is among them, then lets go of the children as any
    // node does.
    void onDatabaseTeardown() override;

private:
    // Waits for the jobs of batch index and gives them back, when the batch was started.
    static void retireBatch(uint32_t index);
    void freeTable();
    // The job's work, on the worker (or inline): matrices, culling, results.
    void runTable(uint32_t* map, size_t mapBytes);
    [[nodiscard]] PResult queueJob();

    PDeferredRecord record;
    PCompileNodeThreadPoolJob* job = nullptr;
    PCompiledTable* table = nullptr;
};

} // namespace Ruviv
