#pragma once

#include <cstdint>

namespace Ruviv {

class PModifier;

// The transform, lighting and skinning descriptors, and the registration of every built-in
// modifier at engine start. Main thread.

// "ScreenTransform" ... "SkinToScreenTransform" in registration order.
constexpr uint32_t kSceneModifierCount = 14;
PModifier* getSceneModifier(uint32_t index);
// Registers the scene modifiers, the morph modifiers, the conversions and the culling modifiers
// in the engine's order, ignoring the results (a name registered before keeps its descriptor).
void registerBuiltInModifiers();

} // namespace Ruviv
