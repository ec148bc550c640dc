#pragma once

#include "Client/ClientObject.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <string>

class EnemyEyeController;
class Eyes;
class Model;
class TotemDances;
class TotemEyeOwner;
class TotemPacket;

// The drawable mirror of a totem: a pole of three stacked carved pieces (the big bottom Mon piece, the
// medium Fon piece and the small top Jon piece), each with its own eyes, dancing the step the server
// sends. A step plays "dance 0<step>" on all three pieces, opens the eyes of as many pieces as the dance
// table gives, from the top down, and names the totem music track of the level at the totem. A dance
// message turns it to its party dance for good. The players dance along while they stand near it.
// Main thread only.
class ClientTotem : public ClientObject
{
public:
    // Builds the three pieces, their eye owners, eyes and eye controllers, with the eye shapes of the
    // totem settings document.
    explicit ClientTotem(const TotemPacket& message);
    // Deletes the models, the eye owners, the eyes, the eye controllers and the dance table.
    ~ClientTotem() override;

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;
    void onDance() override;

    // Shows a dance step; a step outside 0–9 is taken as the nearest one.
    void setDanceStep(int32_t step);
    int32_t getDanceStep() const { return danceStep; }
    bool isPartying() const { return partying; }

    Model* getMonModel() const { return model.get(); }
    Model* getFonModel() const { return fonModel.get(); }
    Model* getJonModel() const { return jonModel.get(); }
    Eyes* getMonEyes() const { return monEyes.get(); }
    Eyes* getFonEyes() const { return fonEyes.get(); }
    Eyes* getJonEyes() const { return jonEyes.get(); }
    TotemEyeOwner* getMonEyeOwner() const { return monEyeOwner.get(); }
    TotemEyeOwner* getFonEyeOwner() const { return fonEyeOwner.get(); }
    TotemEyeOwner* getJonEyeOwner() const { return jonEyeOwner.get(); }

private:
    // One piece's model in its swatch, scaled, pushed back and standing on the bottom piece's box.
    Model* createPieceModel(const std::string& file, Vector2i swatch);
    // Starts the animation on the three pieces at the music's beat.
    void startDance(const std::string& name);
    // The level's music track at the totem becomes the totem track with that suffix.
    void setTotemTrack(int32_t suffix);

    int32_t danceStep = 0;
    std::unique_ptr<TotemDances> dances;
    std::unique_ptr<Model> fonModel;
    std::unique_ptr<Model> jonModel;
    std::unique_ptr<TotemEyeOwner> monEyeOwner;
    std::unique_ptr<TotemEyeOwner> fonEyeOwner;
    std::unique_ptr<TotemEyeOwner> jonEyeOwner;
    std::unique_ptr<EnemyEyeController> monEyeController;
    std::unique_ptr<EnemyEyeController> fonEyeController;
    std::unique_ptr<EnemyEyeController> jonEyeController;
    std::unique_ptr<Eyes> monEyes;
    std::unique_ptr<Eyes> fonEyes;
    std::unique_ptr<Eyes> jonEyes;
    bool partying = false;
    bool curvePointAdded = false;
};
