/*
 * Supplies the behaviour client objects share: sounds, vibrations and camera shakes raised by an
 * animation are passed on to the Client's systems, and dropped if the system needed is absent.
 * Sounds and vibrations are placed by the virtual getPosition, so a subclass that overrides it
 * moves both. The remaining hooks are empty for subclasses to fill.
 */
#include "Client/ClientObject.h"

#include "Client/Client.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/ClientTuk.h"
#include "Client/Model.h"

#include "Application/InputManager.h"
#include "Application/PlayerVibrations.h"
#include "Application/SFXSystem.h"
#include "Presentation/Camera.h"
#include "Presentation/CameraShake.h"
#include "Presentation/LevelServices.h"

// The level is fetched once, here; the base does not refresh it later.
ClientObject::ClientObject(const StatePacket&) : level(getLevelServices().getLevel()) {}

ClientObject::~ClientObject() = default;

void ClientObject::onAnimationSound(std::string name)
{
    if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
        const Vector2 p = getPosition();
        sounds->playSoundByName(p.x, p.y, name, 0);
    }
}

void ClientObject::onAnimationVibration(float fadeIn, float full, float fadeOut, float smallMotor,
                                        float largeMotor)
{
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    if (listener == nullptr) {
        return;
    }
    for (ClientObject* player : listener->getPlayers()) {
        const Vector2 p = getPosition();
        // The cast holds because the collection listener puts just objects of type Tuk in its
        // slots. The character index picks the pad, not the place in the list: with slots 0 and 2
        // filled, the second player has index 2.
        const int32_t index = static_cast<ClientTuk*>(player)->getCharacterIndex();
        InputManager::getInstance().getPlayerVibrations(index).addPositionalVibration(
            fadeIn, full, fadeOut, smallMotor, largeMotor, p.x, p.y);
    }
}

void ClientObject::onAnimationCameraShake(std::string name, float strength, float duration,
                                          float deteriorationRate)
{
    if (Camera* camera = Client::getInstance().getCamera()) {
        // The shake is made once there is a camera to take it, as nothing here keeps a pointer to
        // free it.
        camera->addShake(new CameraShake(std::move(name), strength, duration, deteriorationRate));
    }
}

void ClientObject::applyState(const StatePacket&, float) {}

void ClientObject::update(float) {}

Vector2 ClientObject::getPosition() const
{
    return Vector2(0.0f, 0.0f);
}

void ClientObject::onDestroy() {}

void ClientObject::onDance() {}

void ClientObject::onEmitterDestroyed(ParticleEmitter*) {}
