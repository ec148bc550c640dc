#pragma once

namespace Ruviv {

// Registers the classes of the render data (data blocks, index sources, render streams, data
// sources, segment sets, textures, their file sub-elements, the render interface, render instances)
// with their instance sizes, in the file schema's order. Engine initialise's class registration;
// calling it again changes nothing.
void registerRenderDataClasses();

} // namespace Ruviv
