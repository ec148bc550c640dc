#pragma once

#include "Client/EyeShape.h"

class XMLFile;

// The eye-shape element of the settings documents: every child present (all floats) replaces one member
// of a copy of base; the two swatches always keep base's. The current node of document is the element.
// A child that holds no text fails the document, which leaves the later members as base gives them.
EyeShape readEyeShapeElement(XMLFile& document, const EyeShape& base);
