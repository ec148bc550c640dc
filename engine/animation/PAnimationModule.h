#pragma once

namespace Ruviv {

struct PEngineModule;

// The animation library's part in engine initialise: it registers the element classes of keys,
// channels, animations, animation sets, event lists and the evaluation graph's nodes, and sets the
// global animation time to 0. Register it with registerEngineModule before Ruviv::initialise.
const PEngineModule& getAnimationEngineModule();

} // namespace Ruviv
