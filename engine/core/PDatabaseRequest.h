#pragma once

#include "base/PError.h"
#include "base/PMemoryBase.h"
#include "base/PSimpleList.h"
#include "core/PBase.h"

#include <atomic>
#include <cstdint>

namespace Ruviv {

class PDatabase;

// An asynchronous request to load a database by name or to unload one, carried out by the link
// resolver's work step (PLinkResolver::resolvePendingLinks) on whichever thread runs it. Made by
// PLinkResolver::requestDatabaseLoad or requestDatabaseUnload, which may hand one request to
// several holders; each holder waits for isDone, reads the result and releases the request.
// Any thread; the reference count and the queue are guarded by the resolver's queue mutex.
class PDatabaseRequest : public PBase, public PMemoryBase, public PSimpleListElement<PDatabaseRequest>
{
public:
    static PClassDescriptor classDescriptor;

    enum class Kind : int32_t {
        Load = 1,
        Unload = 2,
    };
    // Priorities run from 0 (first) to kLowestPriority.
    static constexpr uint32_t kLowestPriority = 255;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    Kind getKind() const { return kind; }
    // The name or path to load (null for unloads).
    const char* getName() const { return name; }
    PDatabase* getRelativeDatabase() const { return relativeDatabase; }
    uint32_t getPriority() const { return priority; }
    // True once the request has been carried out; result and database id are then valid.
    bool isDone() const { return done.load(std::memory_order_acquire); }
    PResult getResult() const { return result; }
    // Load: the id of the loaded database (0 when the load failed); unload: the database unloaded.
    uint32_t getDatabaseId() const { return databaseId; }
    uint32_t getReferenceCount() const;

    // Drops the caller's hold: PE_RESULT_UNKNOWN_ERROR when every hold was already released. For a finished
    // load the loaded database is unpinned (on every release, also while other holders remain;
    // PE_RESULT_RESOURCE_UNAVAILABLE when that database no longer exists). The last release frees the
    // request, and unqueues it when it was still queued.
    [[nodiscard]] PResult release();

private:
    friend class PLinkResolver;
    friend struct PDatabaseRequestQueue;

    PDatabaseRequest(Kind kind, uint32_t priority) : kind(kind), priority(priority) {}
    ~PDatabaseRequest() override;

    Kind kind;
    char* name = nullptr;
    PDatabase* relativeDatabase = nullptr;
    uint32_t databaseId = 0;
    PResult result = PE_RESULT_NO_ERROR;
    // Holders; the work step holds one more while it carries the request out.
    uint32_t referenceCount = 1;
    uint32_t priority;
    bool queued = false;
    std::atomic<bool> done{false};
};

} // namespace Ruviv
