#pragma once

#include "base/PError.h"
#include "base/PFreelistAllocator.h"
#include "base/PRedBlackTree.h"
#include "core/PLinkHandler.h"

namespace Ruviv {

class PClassDescriptor;
class PCloneLinkRequestBase;
class PDatabase;
class PObject;

// Which clone was made of which source object, in a database clone's record tree (ordered by the
// source object's address).
struct PClonedObjectRecord : PRedBlackTreeNode
{
    PObject* source = nullptr;
    PObject* clone = nullptr;
};

// A link handler that clones objects from a source database into a target database. While
// objects are cloned through it, it records each clone and defers every link that points back
// into the source database at an object that should be cloned too (shouldCloneTarget); then
// resolveLinks points each deferred link at the clone of its target, cloning targets that were
// not cloned yet, so that objects linking one object share one clone. Links to other databases,
// and to objects that are not cloned, are set at once and keep their targets.
//
// Use: construct, clone objects through it (cloneObject), call resolveLinks once, destroy. One
// thread uses a clone, holding both databases.
class PDatabaseClone : public PLinkHandler
{
public:
    // Elements per block of the record freelist.
    static constexpr uint32_t kRecordsPerBlock = 100;

    PDatabaseClone(PDatabase* sourceDatabase, PDatabase* targetDatabase);
    // Frees the links still deferred, the records and their freelist.
    ~PDatabaseClone() override;

    // Defers a link into the source database whose target is to be cloned (PE_RESULT_OUT_OF_MEMORY without
    // memory); sets any other link at once (PLinkResolver::setTrackedLink).
    PResult setLink(PObject* owner, PObject* target, const PLinkProxyBase& proxy) override;
    // Records the clone of `source`; a source recorded already keeps its first clone. PE_RESULT_OUT_OF_MEMORY
    // without memory.
    PResult objectCloned(PObject* source, PObject* clone) override;
    // The recorded clone of `object`, else a new clone of it made through this handler.
    PResult cloneObject(PObject* object, PDatabase* database, PObject*& clone) override;
    // Whether targets of that class are cloned along with the objects that link to them.
    virtual bool shouldCloneTarget(const PClassDescriptor* descriptor) const = 0;

    // Points every deferred link at the clone of its target (cloning it when needed), gives the
    // clone-link-request freelist's free blocks back, then calls the links-complete hook
    // (onCloneComplete) of every clone. PE_RESULT_NO_ERROR, or the first error (the links not resolved yet
    // stay deferred and are freed by the destructor).
    [[nodiscard]] PResult resolveLinks();

    // The recorded clone of `source`, or null.
    PObject* findClone(const PObject* source) const;
    PDatabase* getSourceDatabase() const { return sourceDatabase; }
    PDatabase* getTargetDatabase() const { return targetDatabase; }
    // A whole-database clone makes its target only once it runs (PDatabase::cloneDatabase).
    void setTargetDatabase(PDatabase* database) { targetDatabase = database; }

private:
    PFreelistAllocator recordFreelist;
    PDatabase* sourceDatabase;
    PDatabase* targetDatabase;
    // Newest first.
    PCloneLinkRequestBase* deferred = nullptr;
    PRedBlackTree records;
};

// The clone used for scene graphs: it also clones the nodes that links point to (classes derived
// from the class registered as "NODE"). Applications derive their own cloners from it and widen
// shouldCloneTarget, for instance to shader instances.
class PSceneCloner : public PDatabaseClone
{
public:
    PSceneCloner(PDatabase* sourceDatabase, PDatabase* targetDatabase);

    bool shouldCloneTarget(const PClassDescriptor* descriptor) const override;

private:
    bool sceneFlag = true;
};

} // namespace Ruviv
