#pragma once

#include "base/PError.h"

namespace Ruviv {

class PAnimation;
class PAnimationSet;
class PDatabase;
class PNode;

namespace Extra {

// Plays `animation` of `set` in a loop on the nodes below `root`: a time interval controller over
// the animation's time range, an animation controller, a target blender and a simple-hierarchy
// network instance bound to `root`, each named uniquely in `database`. 1 for a null argument; 7
// when the animation has no time range; otherwise the first failing creation or link (what was
// made before it stays). Main thread.
[[nodiscard]] PResult createSimpleAnimation(PDatabase* database, PAnimationSet* set, PAnimation* animation,
                                            PNode* root);
// createSimpleAnimation for every animation of every animation set of `database` on every scene
// root of it. The first failure; 0 otherwise.
[[nodiscard]] PResult createSimpleAnimationsForDatabase(PDatabase* database);

} // namespace Extra

} // namespace Ruviv
