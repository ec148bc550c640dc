#pragma once

#include <cstdint>

namespace Ruviv {

class PClassDescriptor;
class PCloneLinkRequestBase;
class PLinkRequestBase;
class PObject;

// A view of one link field (a pointer-to-T member of an owner object) that knows its target type.
// The field's address is the link's identity: the link resolver keys every record of the link by
// it, so two proxies built on the same field stand for the same link. Proxies are small values
// built on the stack around a field whenever the resolver is called, and copied freely. A proxy
// touches only its field; whoever changes the field holds the owner's database.
class PLinkProxyBase
{
public:
    explicit PLinkProxyBase(void* field) : field(field) {}
    PLinkProxyBase(const PLinkProxyBase& other) = default;
    PLinkProxyBase& operator=(const PLinkProxyBase& other) = default;
    virtual ~PLinkProxyBase() = default;

    // Stores `target` (an object of the target class, or null) into the field; returns it.
    virtual PObject* set(PObject* target) const = 0;
    // The object the field points at, or null.
    virtual PObject* get() const = 0;
    // Descriptor of the target class T.
    virtual const PClassDescriptor* getTargetClass() const = 0;
    // A new link request for this field (owner, copy of `text` or null); null when the proxy does
    // not record links or the request freelist is exhausted. The caller owns it.
    virtual PLinkRequestBase* createLinkRequest(PObject* owner, const char* text) const;
    // A new clone link request holding a copy of this proxy; null as above.
    virtual PCloneLinkRequestBase* createCloneLinkRequest(PObject* owner, PObject* sourceTarget) const;

    // The field's address: the key of the link's records.
    uintptr_t getKey() const { return reinterpret_cast<uintptr_t>(field); }
    void* getField() const { return field; }

protected:
    void* field;
};

// A proxy of a known target class T (T has a static classDescriptor).
template <typename T> class PTypedLinkProxy : public PLinkProxyBase
{
public:
    using PLinkProxyBase::PLinkProxyBase;

    const PClassDescriptor* getTargetClass() const override { return &T::classDescriptor; }
};

// The proxy of a writable link field `T* field`: sets and reads it and makes the records the
// resolver keeps about it.
template <typename T> class PLinkProxy : public PTypedLinkProxy<T>
{
public:
    explicit PLinkProxy(T** field) : PTypedLinkProxy<T>(field) {}

    PObject* set(PObject* target) const override
    {
        *fieldOf() = static_cast<T*>(target);
        return target;
    }
    PObject* get() const override { return *fieldOf(); }
    PLinkRequestBase* createLinkRequest(PObject* owner, const char* text) const override;
    PCloneLinkRequestBase* createCloneLinkRequest(PObject* owner, PObject* sourceTarget) const override;

    // A proxy on the field whose address is `key` (the key of a link request).
    static PLinkProxy fromKey(uintptr_t key) { return PLinkProxy(reinterpret_cast<T**>(key)); }

private:
    T** fieldOf() const { return static_cast<T**>(this->field); }
};

// A read-only proxy, used where a link is only read (written to a file): set does nothing and
// links held through it are never recorded or cloned.
template <typename T> class PConstLinkProxy : public PTypedLinkProxy<T>
{
public:
    explicit PConstLinkProxy(T* const* field) : PTypedLinkProxy<T>(const_cast<T**>(field)) {}

    // Leaves the field as it is and answers its current target.
    PObject* set(PObject*) const override { return get(); }
    PObject* get() const override { return *static_cast<T* const*>(this->field); }
};

} // namespace Ruviv

// The request classes complete the proxies' createLinkRequest and createCloneLinkRequest; every
// user of PLinkProxy<T> needs them, so they come with this header.
#include "core/PLinkRequest.h"
