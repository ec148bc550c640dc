/*
 * Spins a power-up model at a rate set by the nearest player. applyState moves the model; update
 * finds the smallest distance, turns it into a speed and adds speed times frame time to the stored
 * angles. Because the angles accumulate, a new speed never makes the model jump.
 */
#include "Client/ClientTrink.h"

#include "Client/Client.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Networking/ObjectStatePackets.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A two-colour palette controller made by the model on the two power-up swatches.
constexpr int32_t kTwoColorPalette = 3;

} // namespace

// The quarter turn about x is the model's standing tilt; it stays, since the x speed is 0.
ClientTrink::ClientTrink(const TrinkPacket& message)
    : ClientObject(message), rotationSpeed(0.0f, POWERUP_ROTATION_SPEED_MIN, 0.0f),
      rotation(std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f)
{
    model.reset(Model::createFromFile(
        level, "flowpowerup.ruvv", kTwoColorPalette,
        Vector2i(PALETTES_COORDINATE_POWERUP_X_1, PALETTES_COORDINATE_POWERUP_Y_1),
        Vector2i(PALETTES_COORDINATE_POWERUP_X_2, PALETTES_COORDINATE_POWERUP_Y_2), -1));
    model->setUniformScale(POWERUP_MODEL_SCALE);
}

ClientTrink::~ClientTrink() = default;

void ClientTrink::applyState(const StatePacket& message, float)
{
    const auto& state = static_cast<const TrinkPacket&>(message);
    model->setPosition(state.position.x, state.position.y);
}

void ClientTrink::update(float frameTime)
{
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    if (listener == nullptr) {
        return;
    }
    const Vector2 at = model->getPositionXY();
    bool found = false;
    float nearest = 0.0f;
    for (const ClientObject* player : listener->getPlayers()) {
        const Vector2 d = player->getPosition() - at;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        // The flag lets the first player count at any distance.
        if (!found || distance < nearest) {
            nearest = distance;
            found = true;
        }
    }
    if (!found) {
        return;
    }
    // The far limit comes first, so nearness gives the larger value: with limits 10 and 2, a
    // distance of 6 gives (6 - 10) / (2 - 10) = 0.5, halfway between the speeds. The clamp holds
    // players outside the limits at 0 or 1.
    const float t = std::clamp(inverseLerp(POWERUP_ROTATE_DISTANCE_MAX, POWERUP_ROTATE_DISTANCE_MIN, nearest),
                               0.0f, 1.0f);
    rotationSpeed.setY(lerpClamped(POWERUP_ROTATION_SPEED_MIN, POWERUP_ROTATION_SPEED_MAX, t));
    rotation += rotationSpeed * frameTime;
    model->setRotation(rotation);
}
