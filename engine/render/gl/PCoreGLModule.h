#pragma once

namespace Ruviv {

struct PEngineModule;

// The OpenGL back-end as engine initialise sees it: it registers the GL shader classes with the
// other classes, and once the built-in shader groups exist gives each a fixed-function GL shader.
// registerCoreGLUtility registers it after the render module.
const PEngineModule& getCoreGLEngineModule();

} // namespace Ruviv
