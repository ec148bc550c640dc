#pragma once

namespace Ruviv {

struct PEngineModule;

// The scene graph's part in engine initialise: it registers the node classes (nodes with their
// transform and bounding-box elements, root nodes, camera nodes, light nodes). Register it with
// registerEngineModule before Ruviv::initialise in every program that loads, saves or builds nodes.
const PEngineModule& getSceneEngineModule();

} // namespace Ruviv
