#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <string>

namespace Ruviv {
class PNode;
} // namespace Ruviv

// A piece of TrueType text as a text sprite that carries one drives it: its text, colour, position in
// the game's screen coordinates (y downwards), scale and the node it hangs from. The client world's
// TrueType text implements it. Main thread only.
class ITrueTypeText
{
public:
    virtual ~ITrueTypeText() = default;
    virtual void setText(const std::wstring& text) = 0;
    // Components 0 to 1.
    virtual void setColor(const Vectormath::Aos::Vector4& colour) = 0;
    virtual void setPosition(const Vector2& position) = 0;
    virtual void setScale(float scale) = 0;
    // Null when the text has no node to hang.
    virtual Ruviv::PNode* getTextNode() const = 0;
};
