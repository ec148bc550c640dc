/*
 * Expands the header's own lists to define the destructors, so a state added to a list is declared
 * and defined together, and reads the attributes shared by the non-composite states.
 */
#include "collada/dom/domRenderStates.h"

namespace Ruviv {

// Defined again below with a second parameter, because the composite list also passes components.
#define RUVIV_DAE_DESTRUCTOR(Name) dom##Name::~dom##Name() = default;
RUVIV_DAE_RENDER_STATE_COMPONENTS(RUVIV_DAE_DESTRUCTOR)
RUVIV_DAE_RENDER_STATE_LEAVES(RUVIV_DAE_DESTRUCTOR)
#undef RUVIV_DAE_DESTRUCTOR
#define RUVIV_DAE_DESTRUCTOR(Name, components) dom##Name::~dom##Name() = default;
RUVIV_DAE_RENDER_STATE_COMPOSITES(RUVIV_DAE_DESTRUCTOR, )
#undef RUVIV_DAE_DESTRUCTOR

void daeElementRenderState::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "value", "", value);
    readStringAttribute(attributes, "param", "", param);
    readIntAttribute(attributes, "index", 0, index);
    daeElement::readAttributes(attributes);
}

} // namespace Ruviv
