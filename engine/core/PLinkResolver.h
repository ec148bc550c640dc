#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PDatabase;
class PDatabaseRequest;
class PLinkProxyBase;
class PLinkRequestTraversal;
class PObject;
class PString;
enum class PLinkRequestSetKind : int32_t;

// What one step of link work did.
enum class PLinkWork : int32_t {
    // A link was resolved.
    Resolved = 0,
    // Nothing was waiting, or a database request was carried out successfully.
    Idle = 1,
    // A link or a database request failed.
    Failed = 2,
};

// The engine's one keeper of links between objects. A link is a pointer field of an owner object,
// handled through a link proxy built on it. The resolver sets links and keeps two consequences of
// every link consistent: the reference counts between databases (a database others link into
// stays loaded), and, while link tracking is on, a record of every resolved link so that links can
// be counted, retargeted and reported at shutdown. Links read from files arrive as link text (see
// PLinkText.h) and are resolved at once or queued as pending requests, which
// resolvePendingLinks resolves on the calling thread or on the loading threads.
//
// Any thread may call any operation once initialise has run; the four request sets are guarded by
// their own mutexes (taken in the order pending, in progress, failed, resolved), database
// reference and pending counts by the database's locks. Whoever changes a link field holds the
// owner's database. Operations return 0 on success.
class PLinkResolver
{
public:
    // Core link operations (owner = the object holding the field, proxy = a proxy on the field).

    // Sets the field to `target` (null clears it) and moves the references between the owner's
    // database and the old and new targets' databases. PE_RESULT_NO_ERROR, or the error of a reference count,
    // which comes after the field took the new target. No record is kept or changed.
    [[nodiscard]] static PResult setLink(PObject* owner, const PLinkProxyBase& proxy, PObject* target);
    // setLink that also keeps the link's record while tracking is on. PE_RESULT_NULL_POINTER_ARGUMENT null
    // owner; PE_RESULT_OUT_OF_MEMORY when a record cannot be made (the link is left unchanged).
    [[nodiscard]] static PResult setTrackedLink(const PLinkProxyBase& proxy, PObject* owner, PObject* target);
    // Sets the link to the object `name` of `database`; a null name means kDefaultObjectName,
    // which may be absent (the link is then cleared). PE_RESULT_INVALID_ARGUMENT when a named object is
    // absent; PE_RESULT_WRONG_TYPE when the object is not of the proxy's target class (the link is unchanged
    // in both cases). `target` is the object set.
    [[nodiscard]] static PResult setLinkByName(PDatabase* database, const char* name, PObject* owner,
                                               const PLinkProxyBase& proxy, PObject*& target);
    // Resolves link text now, finding the database it names. PE_RESULT_NULL_POINTER_ARGUMENT null owner or
    // text; PE_RESULT_NOT_FOUND when the named database is not there; PE_RESULT_INVALID_ARGUMENT when the
    // object is not there or has the wrong class; PE_RESULT_OUT_OF_MEMORY when `record` asks for a record
    // that cannot be made. A failure leaves the link unchanged.
    [[nodiscard]] static PResult resolveLink(PObject* owner, const char* text, const PLinkProxyBase& proxy,
                                             bool record);
    // Sets the link from text: "#name" naming an object the owner's database already holds is
    // set at once; anything else is queued as a pending request, counted in the owner database's
    // pending-link count. Empty text does nothing. PE_RESULT_NULL_POINTER_ARGUMENT null owner or text;
    // PE_RESULT_OUT_OF_MEMORY without memory; PE_RESULT_NAME_ALREADY_EXISTS when the field already has a
    // pending request (release the link before requesting it again).
    [[nodiscard]] static PResult requestLink(PObject* owner, const char* text, const PLinkProxyBase& proxy);
    // Clears the link and forgets its pending request or record. PE_RESULT_NULL_POINTER_ARGUMENT null owner;
    // PE_RESULT_NOT_FOUND when tracking is on and the link was set without record (it is cleared all the
    // same). A request that a loading thread is resolving, or that failed, stays where it is.
    [[nodiscard]] static PResult releaseLink(PObject* owner, const PLinkProxyBase& proxy);
    // Moves a link from one field to another without touching reference counts; the record, when
    // one is kept, follows. PE_RESULT_NOT_FOUND when tracking is on and the link has no record (moved all the
    // same).
    [[nodiscard]] static PResult moveLink(const PLinkProxyBase& from, const PLinkProxyBase& to);

    // Records and bulk operations.

    // Off at engine start. Turning it off frees every record.
    static void setLinkTracking(bool on);
    static bool isLinkTracking();
    // False, for the rest of the run, once a link was resolved or set without its record being
    // kept; the operations that rely on the records then answer PE_RESULT_INSUFFICIENT_INFORMATION.
    static bool isRecordComplete();
    // Points every recorded link to `oldTarget` at `newTarget`: PE_RESULT_INSUFFICIENT_INFORMATION when the
    // records are not complete; else the first failing setLink result.
    [[nodiscard]] static PResult retargetLinks(PObject* oldTarget, PObject* newTarget);
    // The same without the completeness test.
    [[nodiscard]] static PResult retargetRecordedLinks(PObject* oldTarget, PObject* newTarget);
    // Clears every recorded link to `object` and frees the records; PE_RESULT_NOT_FOUND when none pointed at
    // it.
    [[nodiscard]] static PResult releaseLinksToObject(PObject* object);
    // Number of recorded links to `object`; PE_RESULT_INSUFFICIENT_INFORMATION when the records are not
    // complete.
    [[nodiscard]] static PResult countLinksToObject(uint32_t& count, const PObject* object);
    // Pending and in-progress requests owned by objects of that database.
    static uint32_t countPendingLinksOfDatabase(uint32_t databaseId);
    // `text` becomes a copy of the text of the field's request (pending, failed, in progress or
    // resolved, looked up in that order). PE_RESULT_NOT_FOUND no request; PE_RESULT_INVALID_ARGUMENT request
    // without text.
    [[nodiscard]] static PResult getLinkText(PString& text, const PLinkProxyBase& proxy);
    // Runs `traversal` over the pending, failed, in-progress and resolved requests, each set in
    // key order, with all four set mutexes held; stops when visit returns false.
    static void traverseLinkRequests(PLinkRequestTraversal& traversal);
    // The same over one set, with only its mutex held.
    static void traverseLinkRequests(PLinkRequestTraversal& traversal, PLinkRequestSetKind kind);
    // A database has just been loaded: resolves every pending, then every failed, request naming it
    // (or "#name" requests of its own objects). PE_RESULT_INVALID_ARGUMENT at the first name that is not
    // there; that request goes to the failed set.
    [[nodiscard]] static PResult resolveLinksToDatabase(PDatabase* database);
    // Resolves every pending request of objects of that database on the calling thread: Resolved,
    // or Failed when one failed (it goes to the failed set).
    [[nodiscard]] static PLinkWork resolvePendingLinksOfDatabase(uint32_t databaseId);
    // Moves every failed request back to the pending set.
    static void retryFailedLinks();
    // Frees every pending and failed request owned by an object of `database` (the database is
    // being removed); the pending-link count is not touched.
    static void releaseRequestsOfDatabase(PDatabase* database);

    // Set-up.

    // Creates the work semaphore and the set and queue state. PE_RESULT_NO_ERROR,
    // PE_RESULT_OUT_OF_MEMORY, or the platform's error.
    [[nodiscard]] static PResult initialise();
    // Waits for the loading threads (whose run flag engine terminate cleared first), removes what
    // databases it can and reports and deletes the rest, reports every pending link and every
    // record still kept, and frees every request.
    static void terminate();
    static bool isInitialised();
    // Formats into a 16384-byte buffer (longer text is cut) and prints through the engine's print
    // callback.
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The work step and the loading threads (PLoadingThreads.cpp).

    // Resolves one pending request, or else carries out one queued database request. `wait`
    // first blocks until there is work.
    [[nodiscard]] static PLinkWork resolvePendingLinks(bool wait);
    // Whether a pending request or a queued database request exists.
    static bool hasPendingWork();
    // Starts loading threads until `count` have been started in all; at most
    // kMaxLoadingThreads, a larger count starts that many. PE_RESULT_NO_ERROR, or the platform error of the
    // first thread that failed to start.
    [[nodiscard]] static PResult startLoadingThreads(uint32_t count);
    static uint32_t getLoadingThreadCount();
    // Tells the loading threads to leave their loop (engine terminate, first step).
    static void clearLoadingThreadRunFlag();
    // Returns once every loading thread has left its loop and ended; called after
    // clearLoadingThreadRunFlag.
    static void stopLoadingThreads();
    // Whether `database` and every database it depends on are loaded (PDatabase::setLoaded) and
    // have no pending links. A database built in code becomes complete once it is marked loaded.
    static bool isDatabaseLinkComplete(PDatabase* database);
    // When `database` is complete, calls the links-complete hook (onCloneComplete) of every object
    // of it and of each complete database that depends on it. Each database is told once per
    // completion (a new pending link starts a new one), and only after every database it depends
    // on (outside a cycle with it) was told; complete dependencies not told yet are told first.
    // The pending-link count reaching 0 and a finished load call it. 0 or the last non-zero result
    // of a hook.
    [[nodiscard]] static PResult notifyLinksComplete(PDatabase* database);
    // Whether the database of id `databaseId` lies in the dependency closure of `database`.
    static bool dependsOn(PDatabase* database, uint32_t databaseId);

    // Database requests (PDatabaseRequest.cpp); the requests are carried out by the work step.

    // Queues loading the database `name` (a path, relative to the directory of
    // `relativeDatabase`); priority 0-255 (capped), smaller first. A queued request for the same
    // name is shared: its reference count rises and it takes the smaller priority.
    // PE_RESULT_NULL_POINTER_ARGUMENT null name or relative database; PE_RESULT_OUT_OF_MEMORY without memory.
    // `request` is held until released.
    [[nodiscard]] static PResult requestDatabaseLoad(PDatabaseRequest*& request, const char* name,
                                                     PDatabase* relativeDatabase, uint32_t priority);
    // Queues unloading the database of that id; PE_RESULT_INVALID_ARGUMENT for id 0; shared as for loads.
    [[nodiscard]] static PResult requestDatabaseUnload(PDatabaseRequest*& request, uint32_t databaseId,
                                                       uint32_t priority);
    // Drops one holder of a request that is still queued and unqueues it at the last; PE_RESULT_NOT_FOUND
    // when it is no longer queued.
    [[nodiscard]] static PResult cancelDatabaseRequest(PDatabaseRequest* request);
    // Carries out a request taken off the queue: Idle when its result is PE_RESULT_NO_ERROR, else Failed.
    [[nodiscard]] static PLinkWork processDatabaseRequest(PDatabaseRequest* request);

    // Loading threads that can run at once.
    static constexpr uint32_t kMaxLoadingThreads = 8;
    // Name of the loading threads (the system keeps the first 15 characters).
    static constexpr const char* kLoadingThreadName = "RuvivEngineLoadingThread";

private:
    static uint32_t loadingThreadMain(void* aliveFlag);
};

} // namespace Ruviv
