/*
 * Defines the destructors of the shader source elements and reads the attribute that tells where
 * an entry point or an included file is found.
 */
#include "collada/dom/domShaderElements.h"

namespace Ruviv {

domName::~domName() = default;
domCode::~domCode() = default;
domInclude::~domInclude() = default;

void domName::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "source", "", source);
    daeElementWithStringContent::readAttributes(attributes);
}

void domInclude::readAttributes(const char** attributes)
{
    readLinkAttribute(this, hasUrl, url, "url", attributes);
    daeElement::readAttributes(attributes);
}

} // namespace Ruviv
