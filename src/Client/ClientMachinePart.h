#pragma once

#include "Client/ClientObject.h"

#include "Foundation/Vector2.h"

#include <string>

class MachinePartPacket;

// The mirror of one part of a machine (a machine part or a valve): an animated model in the split's
// colour that builds itself up when made, growing from flat to full height with a sideways shake and
// one construction sound per row of parts, only once every machine part below it on its side of the
// split is built. A part with a theme crossfades the screen's palettes to it with each message while it
// is horizontally in view. A model or theme name that is not a bare file name is ignored (logged): such
// a part builds and holds the parts above it all the same, drawing nothing. Main thread only.
class ClientMachinePart : public ClientObject
{
public:
    explicit ClientMachinePart(const MachinePartPacket& message);
    ~ClientMachinePart() override;

    void applyState(const StatePacket& message, float frameTime) override;
    // The construction step; nothing, not even the animation, while a part below is unbuilt.
    void update(float frameTime) override;
    // The model's position; the base position without a model.
    Vector2 getPosition() const override;

    bool isConstructed() const { return constructed; }
    float getConstructionProgress() const { return constructionProgress; }
    Vector2 getBasePosition() const { return basePosition; }
    Vector2 getModelOffset() const { return modelOffset; }
    // The theme the part switches to; empty for none (or a name that failed the check).
    const std::string& getTheme() const { return theme; }

protected:
    // The side the part stands on: the model's upright value, else the side under its base position.
    int32_t getUprightValue() const;
    // In the model's up direction; the valve sets its y.
    Vector2 modelOffset;

private:
    // Whether a machine part or valve lower on this part's side is not built yet.
    bool waitsForPartBelow() const;

    bool constructed = false;
    float constructionProgress = 0.0f;
    Vector2 basePosition;
    // The theme as the last message gave it, and the same once checked.
    std::string themeField;
    std::string theme;
};
