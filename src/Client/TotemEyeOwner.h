#pragma once

#include "Client/EyeOwner.h"

// The owner of the eyes of one totem piece: a point the totem moves as the piece dances, without
// facing. The totem's client object owns it and the eyes it is given. Main thread only.
class TotemEyeOwner : public EyeOwner
{
public:
    TotemEyeOwner(Level* level, Vector2 position) : position(position), level(level) {}

    int32_t getFacing() const override { return facing; }
    Vector2 getPosition() const override { return position; }
    Eyes* getEyes() const override { return eyes; }
    Level* getLevel() const override { return level; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }
    bool hasUnlimitedInterest() const override { return false; }

    // Not owned: the totem deletes the eyes.
    void setEyes(Eyes* pieceEyes) { eyes = pieceEyes; }
    void setPosition(const Vector2& p) { position = p; }

private:
    Eyes* eyes = nullptr;
    int32_t facing = 0;
    Vector2 position;
    Level* level;
};
