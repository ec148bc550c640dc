/*
 * Reads a binding's three attributes as plain text, empty when absent, before the base reads the
 * common ones; defines both destructors.
 */
#include "collada/dom/domBindings.h"

namespace Ruviv {

domBind::~domBind() = default;
domSemantic::~domSemantic() = default;

void domBind::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "symbol", "", symbol);
    readStringAttribute(attributes, "semantic", "", semanticName);
    readStringAttribute(attributes, "target", "", target);
    daeElement::readAttributes(attributes);
}

} // namespace Ruviv
