#pragma once

namespace Ruviv {

struct PEngineModule;

// The animation library's part in engine initialise: it registers the element classes of keys,
// channels, animations, animation sets and event lists. Register it with registerEngineModule
// before Ruviv::initialise.
const PEngineModule& getAnimationEngineModule();

} // namespace Ruviv
