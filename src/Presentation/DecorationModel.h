#pragma once

#include "Presentation/PaletteTarget.h"

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

class PaletteController;

// A model of the client world as a level decoration drives it: placed in the world (y down) with its
// box anchored at its base, upright or mirrored by its own choice, shaded by one palette controller
// it owns. The client world makes it through its services (ClientServices::createDecorationModel);
// the decoration owns it. Main thread only.
class DecorationModel : public PaletteTarget
{
public:
    virtual void setScale(float x, float y) = 0;
    // The box's size in cells: the node sits half its height below the position when upright and
    // above it when mirrored.
    virtual void setAnchoredSize(const Vector2& size) = 0;
    // From now on only setUpright changes the upright value.
    virtual void disableAutoUpright() = 0;
    // Upright (the upper world), or mirrored vertically (the lower world).
    virtual void setUpright(bool up) = 0;
    // x, y and depth; nothing happens when the position is unchanged.
    virtual void setWorldPosition(const Vectormath::Aos::Vector3& position) = 0;
    // Applied between the rotation and the mirroring.
    virtual void setBaseMatrix(const Vectormath::Aos::Matrix4& matrix) = 0;
    // The model owns the controller from now on.
    virtual void setPaletteController(PaletteController* controller) = 0;
    virtual PaletteController* getPaletteController() const = 0;
};
