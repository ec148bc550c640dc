#pragma once

#include "texgen/TexGen.h"

#include <string>

class TiXmlElement;

namespace RuvvBuild {

// Builds the <model name> element as an engine database file OUTPUT_FOLDER/<name>.ruvv (binary form):
// a node "RootNode" holding one render node per primitive child, each at its "at" position (x y z) and
// coloured by the palette texel at its "cell" (column row), drawn with the engine's untextured shader
// through the transform network.
//   <box half="x y z">  <sphere radius="r"> or <sphere radii="x y z">  <cylinder radius="r" half="h">
//   <capsule radius="r" half="h">  <outline points="x y x y ..." depth="d" bevel="b" turn="degrees">
//   (capsule limbs, disc feet; the outline, a closed 2-D outline in the x-y plane extruded along z
//   with rounded edges (ExtrudedOutline.h), then turned about y, for ears, leaves and crowns: a
//   character faces +z, so at turn -90 the outline's x points where he looks)
// The engine is initialised by the caller. False with the reason in error; nothing is left behind.
bool buildModel(const TiXmlElement* element, const TexGen::Image& palette, const std::string& folder,
                std::string& error);
// The same; a model that holds one <animations fps> element (as buildAnimations reads it, its name the
// model's) also gets that animation set in its own database, so a model and its animation description
// may share one name, and its description goes to DESCRIPTION_FOLDER/<name>.xml.
bool buildModel(const TiXmlElement* element, const TexGen::Image& palette, const std::string& folder,
                const std::string& descriptionFolder, std::string& error);

// Builds the <animations name fps> element as OUTPUT_FOLDER/<name>.ruvv: one animation set holding one
// animation, the character's whole timeline, with a channel per <track bone type> ("translation" keys
// <key frame value="x y z">, "rotation" keys <key frame axis="x y z" angle="degrees">, frames at fps
// frames per second) aimed at the bone of that name, and writes its <Animations> child, the
// description that cuts the timeline into named animations, as DESCRIPTION_FOLDER/<name>.xml. False
// with the reason in error.
bool buildAnimations(const TiXmlElement* element, const std::string& folder, const std::string& descriptionFolder,
                     std::string& error);

} // namespace RuvvBuild
