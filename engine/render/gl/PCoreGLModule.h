#pragma once

namespace Ruviv {

struct PEngineModule;

// The OpenGL back-end's engine module: registers the class of PCoreGLRenderInterface, so that
// render interfaces answer isA for it. Register it before Ruviv::initialise.
const PEngineModule& getCoreGLEngineModule();

} // namespace Ruviv
