#pragma once

namespace Ruviv {

struct PEngineModule;

// The framework library's part in engine initialise: it registers the font, text and sky box
// classes and the stream classes at the class-registration step, since classes must all be known before
// the engine's class set-up (the utilities initialise after it). registerFrameworkUtilities
// registers it.
const PEngineModule& getFrameworkEngineModule();

} // namespace Ruviv
