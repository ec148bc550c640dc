#pragma once

namespace Ruviv {

// Registers the node classes of the render library beyond the render nodes themselves: skin nodes,
// compile nodes and portal nodes, with their sub-elements. Engine initialise's class step.
void registerRenderNodeClasses();

} // namespace Ruviv
