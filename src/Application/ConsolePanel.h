#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

namespace Ruviv {
class PNode;
} // namespace Ruviv

// The debug console's panel: a sprite of the menus, a textured quad in the top scene with its own
// tint. Made through the menu services; owned by the console. Main thread only.
class ConsolePanel
{
public:
    virtual ~ConsolePanel() = default;
    // The quad's top-left corner, screen y downwards.
    virtual void setPosition(const Vector2& position) = 0;
    virtual void setTint(const Vectormath::Aos::Vector4& tint) = 0;
    // Scales the quad to cover exactly width x height scene units.
    virtual void setSize(const Vector2& size) = 0;
    // Takes the quad's node out of the scene root and makes it a child of parent.
    virtual void moveUnder(Ruviv::PNode* parent) = 0;
};
