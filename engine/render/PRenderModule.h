#pragma once

namespace Ruviv {

struct PEngineModule;

// The rendering library's part in engine initialise and terminate: it enters the built-in render
// types and, at terminate, deletes the render layers the engine created. Register it with
// registerEngineModule before Ruviv::initialise.
const PEngineModule& getRenderEngineModule();

} // namespace Ruviv
