#pragma once

namespace Ruviv {

// Constructs the framework's utility plug-ins (text, image formats, stream filters) in one fixed
// order, which links them into the utility list that engine initialise walks. Among utilities of
// equal priority the one constructed later is initialised first, so the order of construction is
// part of the engine's behaviour and is not left to the order of static constructors. Main thread,
// before Ruviv::initialise; later calls change nothing. The utilities live until process exit.
// Also registers the framework's engine module (getFrameworkEngineModule).
void registerFrameworkUtilities();

} // namespace Ruviv
