/*
 * Mirrors an inhabitant: each state message moves, scales and brightens the spirit model and
 * steers the eyes, and update then advances the eyes and their blink driver. The eyes read their
 * place through getPosition, which shifts while eyeOffsetActive is raised. The model comes first
 * in the constructor, because getPosition and the eyes' depth read it.
 */
#include "Client/ClientInhabitant.h"

#include "Client/EyeShape.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/ColorPaletteControllers.h"

namespace {

// Palette kind 4: one swatch times a brightness.
constexpr int32_t kBrightnessPalette = 4;
// How far the eyes of an unfocused inhabitant trail its body.
constexpr float kUnfocusedEyeOffset = 0.6f;
// The eyes' shader variant and the sign of their pivot offset.
constexpr int32_t kEyeShaderVariant = 4;
constexpr int32_t kCenterOffsetSign = 1;

float brightnessOf(float size)
{
    // Size 1 always gives brightness 1; size 2 gives 1 plus INHABITANT_BRIGHTNESS_FACTOR.
    return (size - 1.0f) * INHABITANT_BRIGHTNESS_FACTOR + 1.0f;
}

int32_t signOf(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

} // namespace

ClientInhabitant::ClientInhabitant(const InhabitantPacket& message) : ClientObject(message)
{
    model.reset(Model::createFromFile(level, "spirit.ruvv", kBrightnessPalette,
                                      Vector2i(PALETTES_COORDINATE_FIN_X, PALETTES_COORDINATE_FIN_Y),
                                      Vector2i(0, 0), -1));
    model->setDepth(Z_DEPTHS_FIN);
    // The cast gives null when the model carries another kind of palette controller, so each use
    // tests the pointer.
    paletteController = dynamic_cast<ColorBrightnessPaletteController*>(model->getPaletteController());

    // The eyes take the size of the first message only.
    EyeShape shape = EyeShape::makeInhabitant();
    shape.width *= message.size;
    shape.height *= message.size;
    shape.stanceOffsetX *= message.size;
    shape.stanceWidth *= message.size;
    shape.stanceOffsetFocusedX *= message.size;
    if (paletteController != nullptr) {
        paletteController->setBrightness(brightnessOf(message.size));
    }
    eyes = std::make_unique<Eyes>(this, shape, model->getPosition().getZ(), kCenterOffsetSign, -1, false,
                                  kEyeShaderVariant);
    eyeState = std::make_unique<InhabitantEyeState>(this);
}

// The model goes first, then the eyes and their blink driver.
ClientInhabitant::~ClientInhabitant()
{
    model.reset();
    eyes.reset();
    eyeState.reset();
}

void ClientInhabitant::applyState(const StatePacket& message, float)
{
    const auto& state = static_cast<const InhabitantPacket&>(message);
    model->setPosition(state.position.x, state.position.y);
    model->setUniformScale(state.size * INHABITANT_MODEL_SCALE);
    if (paletteController != nullptr) {
        paletteController->setBrightness(brightnessOf(state.size));
    }
    facing = state.facing;
    unfocused = state.unfocused;
    // Cleared on each message, so a target from an earlier one does not outlive the focus.
    eyes->clearLookTarget();
    eyes->setTilt(state.rollAngle);
    // A rolling or unfocused inhabitant looks at nothing.
    if (state.hasFocus && state.rollAngle == 0.0f && !unfocused) {
        // The model has already moved to this message's position, so the side is measured from
        // there; a focus at the same x gives 0.
        facing = signOf(state.focusPosition.x - getPosition().x);
        eyes->setLookTarget(state.focusPosition);
    }
    if (state.blink) {
        eyes->close();
    }
}

void ClientInhabitant::update(float frameTime)
{
    if (unfocused) {
        // The flag is up only during this call, so other callers of getPosition get the body's
        // place.
        eyeOffsetActive = true;
        eyes->update(frameTime);
        eyeOffsetActive = false;
    } else {
        eyes->update(frameTime);
    }
    eyeState->update(frameTime);
}

Vector2 ClientInhabitant::getPosition() const
{
    const Vector2 p = model->getPositionXY();
    if (!eyeOffsetActive) {
        return p;
    }
    // At x 10, facing 1 puts the eyes at 9.4 and facing -1 at 10.6; a facing of 0 counts as left.
    return facing < 1 ? Vector2(p.x + kUnfocusedEyeOffset, p.y) : Vector2(p.x - kUnfocusedEyeOffset, p.y);
}
