#pragma once

#include "Client/ClientObject.h"
#include "Client/EyeOwner.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>

class ColorBrightnessPaletteController;
class Eyes;
class InhabitantEyeState;
class InhabitantPacket;

// The mirror of an inhabitant, a small creature of the levels: a spirit model in the fin swatch whose
// scale and brightness follow its size, eyes that tilt with its roll, look at what attracts it while
// it is upright and focused, and sit 0.6 units behind its body while it is unfocused, and a blink
// driver. The eyes keep the size of the first message. Main thread only.
class ClientInhabitant : public ClientObject, public EyeOwner
{
public:
    explicit ClientInhabitant(const InhabitantPacket& message);
    ~ClientInhabitant() override;

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;
    // The model's position; during the eyes' own update of an unfocused inhabitant, 0.6 units behind
    // it (against the facing).
    Vector2 getPosition() const override;
    int32_t getFacing() const override { return facing; }
    Eyes* getEyes() const override { return eyes.get(); }
    Level* getLevel() const override { return level; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }

    bool isUnfocused() const { return unfocused; }
    ColorBrightnessPaletteController* getPaletteController() const { return paletteController; }
    InhabitantEyeState& getEyeState() const { return *eyeState; }

private:
    // Owned by the model.
    ColorBrightnessPaletteController* paletteController = nullptr;
    std::unique_ptr<Eyes> eyes;
    bool unfocused = false;
    int32_t facing = 1;
    bool eyeOffsetActive = false;
    std::unique_ptr<InhabitantEyeState> eyeState;
};
