/*
 * Ties a pair of eyes and a blinker to one owner that has no level, and drives both from a single
 * update. The eyes take their place from this owner's position.
 */
#include "Client/TransitionEye.h"

#include "Client/EyeBlinker.h"
#include "Client/EyeShape.h"
#include "Client/Eyes.h"

namespace {

constexpr float kBaseDepth = 1.0f;
constexpr int32_t kLayer = 0;
constexpr int32_t kShaderVariant = 4;

} // namespace

TransitionEye::TransitionEye()
    : eyes(std::make_unique<Eyes>(this, EyeShape::makeTransitionEye(), kBaseDepth, 1, kLayer, false,
                                  kShaderVariant)),
      blinker(std::make_unique<EyeBlinker>(this))
{
}

// Defined here because destroying the two unique_ptr members needs the complete types, which the
// header only declares.
TransitionEye::~TransitionEye() = default;

void TransitionEye::update(float dt)
{
    eyes->update(dt);
    blinker->update(dt);
}

void TransitionEye::setPosition(const Vector2& p)
{
    position = p;
    // A step of zero time lets the eyes take up the new position without advancing them.
    eyes->update(0.0f);
}
