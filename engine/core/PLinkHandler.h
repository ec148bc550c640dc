#pragma once

#include "base/PError.h"
#include "core/PLinkProxy.h"
#include "core/PObject.h"

namespace Ruviv {

class PDatabase;

// The interface through which objects set their links while they are loaded, built or copied:
// an object never writes a link field itself but hands the field's proxy to a handler. The
// default handler (getDefaultLinkHandler) gives every link to the link resolver; a database clone
// (PDatabaseClone) defers links into the database it copies. A handler is used on one thread.
class PLinkHandler
{
public:
    PLinkHandler() = default;
    virtual ~PLinkHandler() = default;
    PLinkHandler(const PLinkHandler&) = delete;
    PLinkHandler& operator=(const PLinkHandler&) = delete;

    // Sets the field of `proxy` (held by `owner`) to `target`, or arranges for it to be set.
    [[nodiscard]] virtual PResult setLink(PObject* owner, PObject* target, const PLinkProxyBase& proxy) = 0;
    // `clone` was made as a copy of `source` (PObject::cloneWithHandler tells every handler).
    // PE_RESULT_NO_ERROR.
    [[nodiscard]] virtual PResult objectCloned(PObject* source, PObject* clone);
    // A copy of `object` in `database` made through this handler (PObject::cloneWithHandler);
    // `clone` is null unless the result is PE_RESULT_NO_ERROR.
    [[nodiscard]] virtual PResult cloneObject(PObject* object, PDatabase* database, PObject*& clone);
};

// The default handler: every link goes to PLinkResolver::setTrackedLink.
class PLinkHandlerLinkResolver final : public PLinkHandler
{
public:
    PResult setLink(PObject* owner, PObject* target, const PLinkProxyBase& proxy) override;
};

// The one default handler of the program (PObject::clone and all ordinary link setting use it).
PLinkHandlerLinkResolver& getDefaultLinkHandler();

template <typename T>
[[nodiscard]] PResult setLink(PLinkHandler& handler, PObject* owner, T* target, T*& field)
{
    return handler.setLink(owner, target, PLinkProxy<T>(&field));
}

// `object` as a T when its class is T or derives from it, else null.
template <typename T> T* linkCast(PObject* object)
{
    return object != nullptr && object->isA(&T::classDescriptor) ? static_cast<T*>(object) : nullptr;
}

} // namespace Ruviv
