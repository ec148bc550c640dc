/*
 * Defines the destructors of the twelve library elements out of line; the header's macro only
 * declares them, so a library added there needs its own line here or the program fails to link.
 */
#include "collada/dom/domLibraries.h"

namespace Ruviv {

domAnimationLibrary::~domAnimationLibrary() = default;
domAnimationClipLibrary::~domAnimationClipLibrary() = default;
domCameraLibrary::~domCameraLibrary() = default;
domControllerLibrary::~domControllerLibrary() = default;
domEffectLibrary::~domEffectLibrary() = default;
domGeometryLibrary::~domGeometryLibrary() = default;
domImageLibrary::~domImageLibrary() = default;
domLightLibrary::~domLightLibrary() = default;
domMaterialLibrary::~domMaterialLibrary() = default;
domNodeLibrary::~domNodeLibrary() = default;
domSceneLibrary::~domSceneLibrary() = default;
domVisualSceneLibrary::~domVisualSceneLibrary() = default;

} // namespace Ruviv
