#pragma once

namespace Ruviv {

struct PEngineModule;

// The rendering library's part in engine initialise and terminate: it registers the render nodes and
// the render data classes, enters the built-in render types and texture image-block types and, at terminate,
// deletes the render layers the engine created and takes the image-block types out. Register it with
// registerEngineModule before Ruviv::initialise.
const PEngineModule& getRenderEngineModule();

} // namespace Ruviv
