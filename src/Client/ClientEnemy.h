#pragma once

#include "Client/ClientObject.h"
#include "Client/EnemySettings.h"
#include "Client/EyeOwner.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class EnemyEyeController;
class EyeBlinker;
class Eyes;
class Model;
class ParticleEmitter;
class SoulPaletteController;

// The drawable mirror of an enemy: its body model, its soul (a second model in the mirrored world
// that follows the target the server sends), eyes with an enemy eye controller and, for some, a
// blinker. It enters the world with a respawn effect while which its body is hidden and its soul kept
// invisible; the end of the effect shows the body. Subclasses make the eyes and read their own state
// messages. Main thread only.
class ClientEnemy : public ClientObject, public EyeOwner
{
public:
    // The message is handed to the object base only.
    ClientEnemy(const StatePacket& message, EnemySettings settings, const Vector2& position);
    // Removes a respawn effect still running, then deletes the models, eyes, controller and blinker.
    ~ClientEnemy() override;

    void update(float frameTime) override;
    Vector2 getPosition() const override { return position; }
    // The respawn effect ends: the body is shown again.
    void onEmitterDestroyed(ParticleEmitter* emitter) override;
    virtual void setPosition(const Vector2& value) { position = value; }

    int32_t getFacing() const override { return facing; }
    Eyes* getEyes() const override { return eyes.get(); }
    Level* getLevel() const override { return level; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }

    // Stores the soul's target and shows or hides the soul; hidden whatever is asked while the respawn
    // effect runs.
    void setSoul(const Vector2& target, bool visible);
    // The z of the body model's position.
    float getModelDepth() const;
    // The base depth that draws the eyes just in front of a body reaching frontDepth towards the
    // camera from its position (in world units, scale applied), so the body never covers them; at
    // least the model's depth.
    float getEyeBaseDepth(float frontDepth) const;

    Model* getSoulModel() const { return soulModel.get(); }
    EnemyEyeController* getEyeController() const { return eyeController.get(); }
    EyeBlinker* getBlinker() const { return blinker.get(); }
    ParticleEmitter* getRespawnEmitter() const { return respawnEmitter; }
    Vector2 getSoulTarget() const { return soulTarget; }
    Vector2 getSoulPosition() const { return soulPosition; }
    // Whether the body and the soul are meant to be in the scene; their nodes follow when they exist.
    bool isBodyShown() const { return bodyShown; }
    bool isSoulShown() const { return soulShown; }
    float getVerticalOffset() const { return verticalOffset; }
    // The side of the split the enemy was made on.
    int32_t getStartSide() const { return startSide; }

protected:
    // True when the subclass's update updates the eyes once more after this class's (a bouncer that
    // is not tracking), so the eyes are placed only then.
    virtual bool updatesEyesAgain() const { return false; }
    // Puts the eyes' node into the eye layer, or takes it out.
    void showEyes(bool shown);
    // The respawn effect is over (or gone): the pointer is dropped and the body shown.
    void endRespawn();

    std::unique_ptr<Model> soulModel;
    std::unique_ptr<Eyes> eyes;
    std::unique_ptr<EnemyEyeController> eyeController;
    std::unique_ptr<EyeBlinker> blinker;
    float verticalOffset = 0.0f;
    bool firstUpdate = true;
    bool animated;
    Ruviv::PNode* modelParent = nullptr;
    Vector2 position;
    Vector2 soulTarget;
    Vector2 soulPosition;
    bool soulPlaced = false;
    int32_t facing = -1;
    ParticleEmitter* respawnEmitter = nullptr;
    std::unique_ptr<SoulPaletteController> soulPaletteController;

private:
    void showBody(bool shown);

    bool bodyShown = false;
    bool soulShown = false;
    int32_t startSide = 1;
};
