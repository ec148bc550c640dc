/*
 * Flattens the subtree of a node into a table, then has worker threads update matrices and cull
 * from that table instead of walking the nodes. compile builds the table on load, on cloning and
 * when descendants come or go; onVisibleTransform points it at a result buffer for the frame,
 * queues a job and hands the buffer to the traversal as a deferred record. Jobs sit in two static
 * batches, one filling while the other runs. A node's job has to be retired before its table is
 * rebuilt, reused or freed.
 */
#include "render/PCompileNode.h"

#include "base/PFreelistAllocator.h"
#include "base/PMemory.h"
#include "base/PPrint.h"

#include <algorithm>
#include <new>

namespace Ruviv {

namespace {

// The compile nodes whose jobs went into one batch of the queued pool.
struct CompileBatch
{
    PCompileNode* nodes[PCompileNode::kBatchSize] = {};
    uint32_t count = 0;
    // Set once the pool has been kicked for these jobs; retireBatch passes over a batch without
    // it, since its jobs have not been set going and must not be waited for.
    bool started = false;
};

// Process-wide job state; main thread only.
struct CompileJobState
{
    PThreadPoolQueued* pool = nullptr;
    PFreelistAllocator* freelist = nullptr;
    // One batch fills while the other may still run; 1 - current is the index of the other.
    CompileBatch batches[2];
    uint32_t current = 0;
};

CompileJobState jobState;

// Two full batches hold 64 jobs and queueJob makes one more before it retires a batch, so no more
// than 65 are out at a time.
constexpr uint32_t kJobsPerBlock = 128;

// Pairs a node with its place in visit order; compile sorts these by address to find a parent's
// index by binary search.
struct NodeIndex
{
    const PNode* node;
    uint32_t index;
};

// Before the pool is taken the configured size stands in, so a node compiled ahead of
// initialiseJobs still gets a limit.
size_t workerScratchSize()
{
    return jobState.pool != nullptr ? jobState.pool->getScratchSize() : getWorkerPoolSettings().scratchSize;
}

} // namespace

PClassDescriptor PCompileNode::classDescriptor("COMPILENODE", &createInstance<PCompileNode>,
                                               &PNode::classDescriptor, nullptr, 0);

PTraversalResult PNodeListTraversal::preVisit(PNode* node, PTraversalContext*)
{
    if (count < capacity) {
        output[count] = node;
    }
    // Counting goes on past the capacity, so compile can tell from the total when the array and
    // the subtree disagree.
    ++count;
    return PTraversalResult::Continue;
}

PCompileNode::PCompileNode(PDatabase* database, const char* name) : PNode(database, name) {}

PCompileNode::~PCompileNode()
{
    // The queued job and its batch slot both point to this node, so neither may outlive it.
    if (job != nullptr) {
        (void)finishAllJobs();
    }
    freeTable();
}

bool PCompileNode::hasWorkerPool()
{
    return jobState.pool != nullptr && jobState.freelist != nullptr;
}

PResult PCompileNode::initialiseJobs()
{
    PThreadPoolQueued* pool = getThreadPoolQueued();
    if (pool == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    auto* freelist = new (std::nothrow)
        PFreelistAllocator(sizeof(PCompileNodeThreadPoolJob), kJobsPerBlock, "compileNodeThreadPoolJobs");
    if (freelist == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Stored only after the freelist exists, so a failed allocation leaves jobs off instead of
    // half set up.
    jobState.pool = pool;
    jobState.freelist = freelist;
    jobState.batches[0] = CompileBatch{};
    jobState.batches[1] = CompileBatch{};
    jobState.current = 0;
    return PE_RESULT_NO_ERROR;
}

void PCompileNode::terminateJobs()
{
    (void)finishAllJobs();
    // The jobs live in freelist memory and are retired first. With both pointers null,
    // hasWorkerPool turns false and nothing more is queued.
    delete jobState.freelist;
    jobState.freelist = nullptr;
    jobState.pool = nullptr;
}

void PCompileNode::retireBatch(uint32_t index)
{
    CompileBatch& batch = jobState.batches[index];
    if (!batch.started) {
        return;
    }
    // Each wait blocks until the worker is done with that node; clearing node->job then tells the
    // node that its table may change again.
    for (uint32_t i = 0; i < batch.count; ++i) {
        PCompileNode* node = batch.nodes[i];
        PFreelistAllocatedThreadPoolJob::waitAndRelease(node->job, *jobState.pool, *jobState.freelist);
        node->job = nullptr;
        batch.nodes[i] = nullptr;
    }
    batch.count = 0;
    batch.started = false;
}

PResult PCompileNode::finishAllJobs()
{
    if (!hasWorkerPool()) {
        return PE_RESULT_NO_ERROR;
    }
    // The other batch is the older one and goes first; the current one has to be kicked before it
    // can be waited for.
    retireBatch(1 - jobState.current);
    CompileBatch& current = jobState.batches[jobState.current];
    if (current.count == 0) {
        return PE_RESULT_NO_ERROR;
    }
    jobState.pool->kick();
    current.started = true;
    retireBatch(jobState.current);
    return PE_RESULT_NO_ERROR;
}

PResult PCompileNode::queueJob()
{
    if (!hasWorkerPool()) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    PCompileNodeThreadPoolJob* made =
        PFreelistAllocatedThreadPoolJob::create<PCompileNodeThreadPoolJob>(*jobState.freelist, this);
    if (made == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    CompileBatch* batch = &jobState.batches[jobState.current];
    // The 33rd node finds 32 in the batch: the other batch is emptied, this one is started, and
    // the new job takes slot 0 of the emptied one. The kick comes before submit so that the new
    // job belongs to the next batch.
    if (batch->count == kBatchSize) {
        retireBatch(1 - jobState.current);
        jobState.pool->kick();
        batch->started = true;
        jobState.current = 1 - jobState.current;
        batch = &jobState.batches[jobState.current];
    }
    if (jobState.pool->submit(made) != PE_RESULT_NO_ERROR) {
        PFreelistAllocatedThreadPoolJob::release(made, *jobState.freelist);
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    // Set only after the pool took the job, so a non-null job goes with a batch slot that
    // retireBatch will clear.
    job = made;
    batch->nodes[batch->count++] = this;
    return PE_RESULT_NO_ERROR;
}

void PCompileNode::freeTable()
{
    // Entries and render indices share the header's block, so one call frees the whole table.
    PMemory::freeAligned(table);
    table = nullptr;
}

PResult PCompileNode::compile()
{
    if (job != nullptr) {
        // The job still reads the table it is about to lose.
        (void)finishAllJobs();
    }
    uint32_t n = 0;
    for (const PNode* node = this; node != nullptr; node = nextInSubtree(node, this)) {
        ++n;
    }
    freeTable();
    // The job's map takes 4 bytes per node: 1000 nodes need 4000 bytes of scratch memory.
    if (n > kMaxTableNodes || size_t{n} * sizeof(uint32_t) > workerScratchSize()) {
        printf("PCompileNode::compile : %s: a subtree of %u nodes is too large for a table; it is walked\n",
               getName(), n);
        return PE_RESULT_NO_ERROR;
    }
    auto* nodes = static_cast<PNode**>(PMemory::allocate(size_t{n} * sizeof(PNode*)));
    auto* sorted = static_cast<NodeIndex*>(PMemory::allocate(size_t{n} * sizeof(NodeIndex)));
    const size_t bytes =
        sizeof(PCompiledTable) + size_t{n} * sizeof(PCompiledEntry) + size_t{n} * sizeof(uint32_t);
    void* block = PMemory::allocate(bytes);
    uint32_t collected = 0;
    if (nodes != nullptr && sorted != nullptr && block != nullptr) {
        PNodeListTraversal collector(nodes, n);
        PTraversalContext* context = computeGlobalMatrixForTraversal(collector.getId(), nullptr, 0);
        // The walk below starts at the first child, so this node is visited by hand to become
        // entry 0.
        const PTraversalResult first = collector.preVisit(this, context);
        (void)onTraversalVisit(&collector, context);
        if (first != PTraversalResult::Stop && first != PTraversalResult::SkipChildren && hasChildren() &&
            collector.postVisit(this, context) != PTraversalResult::Stop) {
            (void)collector.traverseSiblingsFirst(getFirstChild(), childContext(context, 0));
        }
        collected = collector.getCount();
    }
    // Still 0 after a failed allocation. A walk that met more or fewer nodes than were counted
    // ends here too, so the code below can rely on n filled slots.
    if (collected != n) {
        printf("PCompileNode::compile : %s: no memory for a table of %u nodes; it is walked\n", getName(), n);
        PMemory::freeAligned(nodes);
        PMemory::freeAligned(sorted);
        PMemory::freeAligned(block);
        return PE_RESULT_NO_ERROR;
    }
    for (uint32_t i = 0; i < n; ++i) {
        sorted[i] = NodeIndex{nodes[i], i};
    }
    std::sort(sorted, sorted + n, [](const NodeIndex& a, const NodeIndex& b) { return a.node < b.node; });
    auto* made = new (block) PCompiledTable();
    made->nodeCount = n;
    // The arrays follow the header in one block, the entries with their pointers before the 32-bit
    // indices, which keeps both aligned without padding.
    made->entries = reinterpret_cast<PCompiledEntry*>(made + 1);
    made->renderNodes = reinterpret_cast<uint32_t*>(made->entries + n);
    made->entries[0] = PCompiledEntry{this, 0, 0};
    // Parents precede children, so the parent's entry is complete when read. Take children A
    // (render node) and B (plain), then A's child D and B's child E, both render nodes: the
    // indices are A 1, B 2, D 3, E 4. D gets ancestor 1; B is no render node, so E takes B's own
    // ancestor, 0. renderNodes becomes 1, 3, 4.
    for (uint32_t i = 1; i < n; ++i) {
        const PNode* parent = nodes[i]->getParent();
        // Every node but the first descends from this one, so the parent is in the array and the
        // result is used without a check.
        const NodeIndex* found = std::lower_bound(
            sorted, sorted + n, parent, [](const NodeIndex& a, const PNode* b) { return a.node < b; });
        const auto p = static_cast<uint16_t>(found->index);
        const PCompiledEntry& parentEntry = made->entries[p];
        uint16_t ancestor = 0;
        if (p != 0) {
            ancestor = parentEntry.node->isVisibleRenderNode() ? p : parentEntry.renderAncestorIndex;
        }
        made->entries[i] = PCompiledEntry{nodes[i], p, ancestor};
        if (nodes[i]->isVisibleRenderNode()) {
            made->renderNodes[made->renderNodeCount++] = i;
        }
    }
    PMemory::freeAligned(nodes);
    PMemory::freeAligned(sorted);
    table = made;
    return PE_RESULT_NO_ERROR;
}

void PCompileNode::runTable(uint32_t* map, size_t mapBytes)
{
    PDeferredEntry* results = table->results;
    results[0] = PDeferredEntry{nullptr, 0, table->context};
    const uint32_t n = table->nodeCount;
    if (size_t{n} * sizeof(uint32_t) > mapBytes) {
        results[1].node = nullptr;
        return;
    }
    PVisibleTraversal* traversal = table->traversal;
    const uint32_t id = traversal->getId();
    for (uint32_t i = 1; i < n; ++i) {
        PNode* node = table->entries[i].node;
        // Nodes already stamped with this traversal's id are left alone. Table order updates a
        // parent before the children whose matrices build on it.
        if (node->getTraversalStamp() != id) {
            node->setVisibleInTraversal(false);
            node->setTraversalStamp(id);
            node->computeGlobalMatrixFromParent();
        }
    }
    map[0] = 0;
    uint32_t next = 1;
    for (uint32_t r = 0; r < table->renderNodeCount; ++r) {
        const uint32_t k = table->renderNodes[r];
        const PCompiledEntry& entry = table->entries[k];
        // In the example in compile, with all visible, D gets parent result map[1] = 1 and E gets
        // 0. If A is culled, map[1] becomes 0 and D falls back to the compile node's context in
        // results[0].
        if (entry.node->isVisibleForTraversal(traversal)) {
            results[next] = PDeferredEntry{entry.node, map[entry.renderAncestorIndex], nullptr};
            map[k] = next++;
        } else {
            map[k] = map[entry.renderAncestorIndex];
        }
    }
    // At most n - 1 results come before this end mark, so it fits the n + 1 entries the render
    // hook allocates.
    results[next].node = nullptr;
}

void PCompileNode::PCompileNodeThreadPoolJob::run(void* scratchMemory, size_t scratchSize)
{
    if (node->table != nullptr && node->table->results != nullptr) {
        node->runTable(static_cast<uint32_t*>(scratchMemory), scratchMemory != nullptr ? scratchSize : 0);
    }
}

PTraversalContext* PCompileNode::onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal)
{
    if (!hasWorkerPool() || !hasChildren() || table == nullptr) {
        return context;
    }
    // The table has room for one context, result buffer and traversal, so a job still using them
    // is retired before they are overwritten.
    if (job != nullptr) {
        (void)finishAllJobs();
    }
    const size_t bytes = (size_t{table->nodeCount} + 1) * sizeof(PDeferredEntry);
    auto* results = static_cast<PDeferredEntry*>(traversal->getScratchHeap().allocate(bytes));
    table->results = results;
    table->context = context;
    table->traversal = traversal;
    if (results == nullptr) {
        // Nothing of the subtree is drawn this frame, and the job is not run.
        setStopTraversal(true);
        return context;
    }
    // Puts a valid empty list in place before a worker writes to it.
    results[0] = PDeferredEntry{nullptr, 0, context};
    results[1].node = nullptr;
    PDeferredRecord* target = &record;
    // Entries already set mean the embedded record is taken, so a further one comes from the heap
    // and is flagged as such.
    if (record.entries != nullptr) {
        void* memory = PMemory::allocate(sizeof(PDeferredRecord));
        target = memory != nullptr ? new (memory) PDeferredRecord() : nullptr;
        if (target != nullptr) {
            target->heapAllocated = true;
        }
    }
    if (target == nullptr || queueJob() != PE_RESULT_NO_ERROR) {
        // The subtree is walked normally this frame.
        if (target != nullptr && target->heapAllocated) {
            PMemory::freeAligned(target);
        }
        table->results = nullptr;
        setStopTraversal(false);
        return context;
    }
    target->entries = results;
    traversal->addDeferredRecord(target);
    setStopTraversal(true);
    return context;
}

PResult PCompileNode::load(PParser& parser)
{
    PResult result = PNode::load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        (void)compile();
    }
    return result;
}

PResult PCompileNode::onCloneComplete()
{
    // A table's pointers belong to one subtree, so the clone builds its own, whatever the base
    // returned.
    PResult result = PNode::onCloneComplete();
    (void)compile();
    return result;
}

void PCompileNode::onDatabaseTeardown()
{
    // The job reads the nodes of the table, which the database may delete before this node.
    if (job != nullptr) {
        (void)finishAllJobs();
    }
    PNode::onDatabaseTeardown();
}

void PCompileNode::onDescendantAdded(PNode*, PNode*)
{
    (void)compile();
}

void PCompileNode::onDescendantRemoved(PNode*, PNode*)
{
    (void)compile();
}

} // namespace Ruviv
