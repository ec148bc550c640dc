/*
 * Draws the three kinds of collectable gem, all loaded through makeGem. In each class applyState
 * takes the position from the message, while update advances the spin by the frame time. The core
 * and the rain diamond choose their own random spin when they are made; the plain diamond gets its
 * speed from the messages.
 */
#include "Client/ClientDiamonds.h"

#include "Client/Model.h"
#include "Client/PlayerPointer.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"
#include "Networking/ObjectStatePackets.h"

#include <cmath>

using Vectormath::Aos::Vector3;

namespace {

// Palette kind 3 mixes the two swatches of the gems by the baked light of "gradient".
constexpr int32_t kTwoColourPalette = 3;
constexpr float kPi = 3.14159265358979f;
// The debug pointer marks the rain diamond in the colour of the third character.
constexpr int32_t kPointerCharacter = 2;
// The rain diamonds tumble at up to this many radians per second.
constexpr float kRainSpin = 2.0f;

// Returns a model the caller must own; the three constructors put it straight into their model
// pointer.
Model* makeGem(Level* level, const char* file, int32_t sceneIndex, float scale)
{
    Model* model =
        Model::createFromFile(level, file, kTwoColourPalette, Vector2i(5, 2), Vector2i(5, 1), sceneIndex);
    model->setUniformScale(scale);
    model->setDepth(Z_DEPTHS_DIAMOND);
    return model;
}

bool diamondPointerOn()
{
    // The switch that disables all debugging wins over the pointer's own.
    return DEBUGGING_ENABLE_DIAMOND_POINTER && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
}

} // namespace

ClientDiamond::ClientDiamond(const DiamondPacket& message) : ClientObject(message)
{
    model.reset(makeGem(level, "diamond.ruvv", DRAW_ORDER_EYES, DIAMOND_START_SCALE));
}

ClientDiamond::~ClientDiamond() = default;

void ClientDiamond::applyState(const StatePacket& message, float)
{
    const auto& state = static_cast<const DiamondPacket&>(message);
    model->setPosition(state.position.x, state.position.y);
    // A factor of 1 is a fresh diamond, 0 one about to vanish.
    model->setUniformScale(lerpClamped(DIAMOND_END_SCALE, DIAMOND_START_SCALE, state.scale));
    // Shows the angle gathered by the updates so far; the new speed counts from the next update
    // on.
    model->setRotationZ(angle);
    spinSpeed = state.rotationSpeed;
}

void ClientDiamond::update(float frameTime)
{
    angle += frameTime * spinSpeed;
}

ClientDiamondCore::ClientDiamondCore(const DiamondCorePacket& message) : ClientObject(message)
{
    model.reset(makeGem(level, "crystal_core.ruvv", DRAW_ORDER_EYES, DIAMOND_CORE_MODEL_SCALE));
    spinSpeed = randomFloatRandomSign(DIAMOND_CORE_MIN_ROTATION, DIAMOND_CORE_MAX_ROTATION);
}

ClientDiamondCore::~ClientDiamondCore() = default;

void ClientDiamondCore::applyState(const StatePacket& message, float)
{
    const auto& state = static_cast<const DiamondCorePacket&>(message);
    model->setPosition(state.position.x, state.position.y);
}

void ClientDiamondCore::update(float frameTime)
{
    // The exponent is the number of sixtieths that passed. With a friction of 0.9, a frame of 1/30
    // second multiplies the speed by 0.81, just as two frames of 1/60 do.
    spinSpeed *= std::pow(DIAMOND_CORE_ROTATIONAL_FRICTION, frameTime * 60.0f);
    // At a speed of 0.5, one second adds half of π, a quarter turn.
    model->setRotationZ(model->getRotation().getZ() + frameTime * kPi * spinSpeed);
}

ClientDiamondRain::ClientDiamondRain(const DiamondRainPacket& message) : ClientObject(message)
{
    model.reset(makeGem(level, "diamondrain.ruvv", -1, DIAMOND_RAIN_MODEL_SCALE));
    // Only y is non-zero; a random 0.5 becomes 1 radian per second and stays so for the object's
    // life.
    spin = Vector3(0.0f, randomFloat(-1.0f, 1.0f), 0.0f) * kRainSpin;
    if (diamondPointerOn()) {
        pointer = std::make_unique<PlayerPointer>(kPointerCharacter);
    }
}

// Defined here, where PlayerPointer is a complete type, as its unique_ptr requires.
ClientDiamondRain::~ClientDiamondRain() = default;

void ClientDiamondRain::applyState(const StatePacket& message, float)
{
    const auto& state = static_cast<const DiamondRainPacket&>(message);
    model->setPosition(state.position.x, state.position.y);
}

void ClientDiamondRain::update(float frameTime)
{
    // The sum is kept in the member and written to the model whole.
    rotation += spin * frameTime;
    model->setRotation(rotation);
    if (pointer != nullptr) {
        pointer->update(model->getPositionXY());
    }
}
