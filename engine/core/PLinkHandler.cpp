#include "core/PLinkHandler.h"

#include "core/PLinkResolver.h"

namespace Ruviv {

PResult PLinkHandler::objectCloned(PObject*, PObject*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PLinkHandler::cloneObject(PObject* object, PDatabase* database, PObject*& clone)
{
    clone = nullptr;
    if (object == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return object->cloneWithHandler(database, *this, clone);
}

PResult PLinkHandlerLinkResolver::setLink(PObject* owner, PObject* target, const PLinkProxyBase& proxy)
{
    return PLinkResolver::setTrackedLink(proxy, owner, target);
}

PLinkHandlerLinkResolver& getDefaultLinkHandler()
{
    // Built on first use; it holds no state, so it never needs tearing down.
    static PLinkHandlerLinkResolver handler;
    return handler;
}

} // namespace Ruviv
