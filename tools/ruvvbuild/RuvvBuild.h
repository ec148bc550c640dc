#pragma once

#include "texgen/TexGen.h"

#include <string>

class TiXmlElement;

namespace RuvvBuild {

// Builds the <model name> element as an engine database file OUTPUT_FOLDER/<name>.ruvv (binary form):
// a node "RootNode" holding one render node per primitive child, each at its "at" position (x y z) and
// coloured by the palette texel at its "cell" (column row), drawn with the engine's untextured shader
// through the transform network.
//   <box half="x y z">  <sphere radius="r">  <cylinder radius="r" half="h">  (capsule limbs, disc feet)
// The engine is initialised by the caller. False with the reason in error; nothing is left behind.
bool buildModel(const TiXmlElement* element, const TexGen::Image& palette, const std::string& folder,
                std::string& error);

} // namespace RuvvBuild
