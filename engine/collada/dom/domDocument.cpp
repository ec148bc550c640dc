/*
 * Reads what the root, unit, node and geometry instance carry beyond the common attributes, each
 * reader ending with the base's on the same array, and defines this group's destructors.
 */
#include "collada/dom/domDocument.h"

namespace Ruviv {

domCOLLADA::~domCOLLADA() = default;
domAsset::~domAsset() = default;
domUnit::~domUnit() = default;
domUpAxis::~domUpAxis() = default;
domScene::~domScene() = default;
domVisualScene::~domVisualScene() = default;
domNode::~domNode() = default;
domGeometryInstance::~domGeometryInstance() = default;

void domCOLLADA::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "version", "", version);
    readStringAttribute(attributes, "xmlns", "", xmlns);
    daeElement::readAttributes(attributes);
}

void domUnit::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "name", "", unitName);
    // The default is 1 because the value is a scale: 0 would collapse every length.
    readFloatAttribute(attributes, "meter", 1.0f, meter);
    daeElement::readAttributes(attributes);
}

void domNode::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "type", "NODE", type);
    readStringAttribute(attributes, "layer", "", layer);
    daeElement::readAttributes(attributes);
}

void domGeometryInstance::readAttributes(const char** attributes)
{
    // Entered as a link, not as plain text, so that the parse can set the geometry as its target.
    readLinkAttribute(this, hasUrl, url, "url", attributes);
    daeElement::readAttributes(attributes);
}

} // namespace Ruviv
