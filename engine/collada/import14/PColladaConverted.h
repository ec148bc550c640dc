#pragma once

#include "collada/dom/daeElement.h"
#include "core/PObject.h"

namespace Ruviv {

// The engine object the conversion kept for the element when it is of class T or derives from it;
// null otherwise (and for null). Every converted object the conversion keeps is a PObject.
template <typename T> T* convertedObject(const daeElement* element)
{
    auto* object = element != nullptr ? static_cast<PObject*>(element->getUserObject()) : nullptr;
    return object != nullptr && object->isA(&T::classDescriptor) ? static_cast<T*>(object) : nullptr;
}

// Keeps the engine object as the element's converted object.
inline void setConvertedObject(daeElement& element, PObject* object)
{
    element.setUserObject(object);
}

// The element's first child (in the child chain) of class T, or null.
template <typename T> T* findChildOfType(const daeElement& element)
{
    for (daeElement* child = element.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (T* typed = daeCast<T>(child)) {
            return typed;
        }
    }
    return nullptr;
}

} // namespace Ruviv
