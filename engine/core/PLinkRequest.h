#pragma once

#include "base/PError.h"
#include "base/PRedBlackTree.h"
#include "base/PSimpleList.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PDatabase;

// The record of one link the resolver remembers: a link set from link text that waits to be
// resolved, or a resolved link kept while link tracking is on. It sits in exactly one of the
// resolver's request sets at a time (the tree node is that set's link), keyed by the address of
// its link field. Requests come from the thread-safe "PLinkRequests" freelist; the resolver
// creates, moves and frees them under its set mutexes.
class PLinkRequestBase : public PRedBlackTreeNode
{
public:
    // Copies `text` (terminator included) into small-block memory; a null text stays null, and so
    // does a text whose copy cannot be made (check hasTextCopy).
    PLinkRequestBase(PObject* owner, const char* text);
    virtual ~PLinkRequestBase();
    PLinkRequestBase(const PLinkRequestBase&) = delete;
    PLinkRequestBase& operator=(const PLinkRequestBase&) = delete;

    // A block of the "PLinkRequests" freelist; null when the freelist does not exist, is
    // exhausted or its elements are too small (the new-expression then yields null).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    // Deletes n requests with one lock of their freelist and one of the small-block pool, as a
    // loading thread frees a batch of resolved requests.
    static void deleteMany(PLinkRequestBase* const* requests, uint32_t n);

    // The current value of the link field.
    virtual PObject* getTarget() const = 0;
    // Stores `target` (an object of the target class, or null) into the field and nothing else: no
    // reference count moves. For a resolver that adds the references of a batch itself.
    virtual void setField(PObject* target) = 0;
    // Descriptor of the field's target class.
    virtual const PClassDescriptor* getTargetClass() const = 0;
    // Sets the link to `target` through PLinkResolver::setLink (reference counts kept).
    [[nodiscard]] virtual PResult resolveTo(PObject* target) = 0;
    // Resolves the request's text (PLinkResolver::resolveLink); `record` asks for a record of the
    // resolved link.
    [[nodiscard]] virtual PResult resolve(bool record) = 0;
    // Sets the link to the object `name` of `database` (PLinkResolver::setLinkByName).
    [[nodiscard]] virtual PResult resolveByName(PDatabase* database, const char* name, PObject*& target) = 0;

    uintptr_t getKey() const { return key; }
    // Where the key is stored (the request sets' trees compare through it).
    const uintptr_t* getKeyAddress() const { return &key; }
    PObject* getOwner() const { return owner; }
    // The link text, or null.
    const char* getText() const { return text; }
    // False when a text was given but could not be copied.
    bool hasTextCopy() const { return textCopied; }

protected:
    uintptr_t key = 0;

private:
    friend class PLinkResolver;

    PObject* owner;
    char* text = nullptr;
    bool textCopied = true;
};

// The link request of a field of target type T; it adds no data, so every request fits one
// freelist element.
template <typename T> class PLinkRequest final : public PLinkRequestBase
{
public:
    PLinkRequest(PObject* owner, const char* text, const PLinkProxy<T>& proxy) : PLinkRequestBase(owner, text)
    {
        key = proxy.getKey();
    }

    PObject* getTarget() const override { return proxy().get(); }
    void setField(PObject* target) override { (void)proxy().set(target); }
    const PClassDescriptor* getTargetClass() const override { return proxy().getTargetClass(); }
    PResult resolveTo(PObject* target) override
    {
        return PLinkResolver::setLink(getOwner(), proxy(), target);
    }
    PResult resolve(bool record) override
    {
        return PLinkResolver::resolveLink(getOwner(), getText(), proxy(), record);
    }
    PResult resolveByName(PDatabase* database, const char* name, PObject*& target) override
    {
        return PLinkResolver::setLinkByName(database, name, getOwner(), proxy(), target);
    }

private:
    PLinkProxy<T> proxy() const { return PLinkProxy<T>::fromKey(key); }
};

// The record of a link that a database clone sets only once the clone is complete: the owner (a
// clone), the target in the source database, and a copy of the field's proxy. Clone link requests
// come from the "PCloneLinkRequests" freelist, which only the cloning thread uses.
class PCloneLinkRequestBase : public PSimpleListElement<PCloneLinkRequestBase>
{
public:
    PCloneLinkRequestBase(PObject* owner, PObject* sourceTarget) : sourceTarget(sourceTarget), owner(owner) {}
    virtual ~PCloneLinkRequestBase() = default;

    // A block of the "PCloneLinkRequests" freelist; null as for PLinkRequestBase.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // The proxy of the deferred link field (lives as long as the request).
    virtual const PLinkProxyBase& getProxy() const = 0;

    PObject* getSourceTarget() const { return sourceTarget; }
    PObject* getOwner() const { return owner; }

private:
    PObject* sourceTarget;
    PObject* owner;
};

template <typename T> class PCloneLinkRequest final : public PCloneLinkRequestBase
{
public:
    PCloneLinkRequest(PObject* owner, PObject* sourceTarget, const PLinkProxy<T>& proxy)
        : PCloneLinkRequestBase(owner, sourceTarget), proxyCopy(proxy)
    {
    }

    const PLinkProxyBase& getProxy() const override { return proxyCopy; }

private:
    PLinkProxy<T> proxyCopy;
};

// Which of the resolver's request sets a request sits in.
enum class PLinkRequestSetKind : int32_t {
    Pending = 0,
    Failed = 1,
    InProgress = 2,
    Resolved = 3,
};

// A visitor the resolver runs over its request sets (PLinkResolver::traverseLinkRequests), with
// the visited sets' mutexes held. visit may remove and free the visited request.
class PLinkRequestTraversal
{
public:
    virtual ~PLinkRequestTraversal() = default;
    // False stops the walk.
    virtual bool visit(PLinkRequestBase* request, PLinkRequestSetKind kind) = 0;
};

// Counts the visited requests whose link points at one object.
class PLinkRequestTraversalCountLinksToObject final : public PLinkRequestTraversal
{
public:
    PLinkRequestTraversalCountLinksToObject(uint32_t* count, const PObject* object)
        : count(count), object(object)
    {
    }

    bool visit(PLinkRequestBase* request, PLinkRequestSetKind kind) override;

private:
    uint32_t* count;
    const PObject* object;
};

// Elements per block of the two request freelists.
constexpr uint32_t kLinkRequestsPerBlock = 100;

// Creates the "PLinkRequests" (thread-safe) and "PCloneLinkRequests" freelists, in that order;
// PE_RESULT_OUT_OF_MEMORY when either cannot be allocated. Engine initialise; calling it again changes
// nothing.
[[nodiscard]] PResult initLinkRequestFreelists();
// Destroys both; every request still alive becomes invalid. Engine terminate.
void releaseLinkRequestFreelists();
// Gives the wholly free blocks of the link-request freelist back (any thread, under its mutex).
void trimLinkRequestFreelist();
// Gives the wholly free blocks of the clone-link-request freelist back (the cloning thread).
void trimCloneLinkRequestFreelist();
// Both of the above: the engine's general memory trim (main thread, no clone running).
void trimLinkRequestFreelists();
// Blocks currently held by each freelist (0 when it does not exist).
uint32_t getLinkRequestBlockCount();
uint32_t getCloneLinkRequestBlockCount();

template <typename T>
PLinkRequestBase* PLinkProxy<T>::createLinkRequest(PObject* owner, const char* text) const
{
    static_assert(sizeof(PLinkRequest<T>) == sizeof(PLinkRequestBase), "link requests share one freelist");
    auto* request = new PLinkRequest<T>(owner, text, *this);
    if (request != nullptr && !request->hasTextCopy()) {
        delete request;
        return nullptr;
    }
    return request;
}

template <typename T>
PCloneLinkRequestBase* PLinkProxy<T>::createCloneLinkRequest(PObject* owner, PObject* sourceTarget) const
{
    return new PCloneLinkRequest<T>(owner, sourceTarget, *this);
}

// Helpers for classes with link fields of type T: each wraps the field in a stack proxy.

// Posts a link request for `field` with link text (PLinkResolver::requestLink); a class's load
// uses it for every link attribute it reads.
template <typename T> [[nodiscard]] PResult requestLink(PObject* owner, const char* text, T*& field)
{
    return PLinkResolver::requestLink(owner, text, PLinkProxy<T>(&field));
}

// Clears `field` and forgets every record of it (PLinkResolver::releaseLink); a class's
// releaseLinks uses it.
template <typename T> [[nodiscard]] PResult releaseLink(PObject* owner, T*& field)
{
    return PLinkResolver::releaseLink(owner, PLinkProxy<T>(&field));
}

// Moves a link from one field to another (an array of link fields was reallocated).
template <typename T> [[nodiscard]] PResult moveLink(T*& from, T*& to)
{
    return PLinkResolver::moveLink(PLinkProxy<T>(&from), PLinkProxy<T>(&to));
}

} // namespace Ruviv
