#pragma once

namespace Ruviv::detail {

// Registers the element classes of the evaluation graph (data sources, time controllers,
// blenders, the event controller, the slot filter and the noise controller) and sets the global
// animation time back to 0. Part of the animation module's class registration.
void registerEvaluationClasses();

} // namespace Ruviv::detail
