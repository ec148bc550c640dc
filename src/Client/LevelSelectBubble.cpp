#include "Client/LevelSelectBubble.h"

#include "Client/Client.h"
#include "Client/GravityBlob.h"
#include "Client/Model.h"

#include "Application/FMODEvent.h"
#include "Application/SoundManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Presentation/BubblePaletteControllers.h"
#include "Presentation/Scene.h"

#include <algorithm>
#include <numbers>

namespace {

// The stencil pass of the bubble: part 1 compares GREATER against the upright world's 0, part 0 LESS
// against the mirrored world's 255, so either way the bubble writes its level's value where it draws.
int32_t stencilPart(int32_t side)
{
    return side == 1 ? 1 : 0;
}

} // namespace

LevelSelectBubble::LevelSelectBubble(const Vector2& position, int32_t side, int32_t levelNumber)
    : model(Model::createFromFile(nullptr, "gravity_blob", 0, Vector2i(0, 0), Vector2i(0, 0),
                                  DRAW_ORDER_FILL_REGIONS)),
      side(side), position(position), levelNumber(levelNumber)
{
    model->setPaletteController(
        new LevelSelectBubblePaletteController(*model, stencilPart(side), levelNumber));
    model->setUniformScale(0.0f);
    model->setRotationX(std::numbers::pi_v<float> / 2.0f);
    // Sized by GRAVITY_LEAKS_RADIUS like a leak: fully open, its radius is LIMBO_BUBBLE_MAX_SIZE times that.
    fitGravityBlob(*model);
    model->setPosition(position.x, position.y);
    model->setDepth(0.0f);
}

LevelSelectBubble::~LevelSelectBubble()
{
    close();
}

int32_t LevelSelectBubble::getLayer() const
{
    const int32_t count = DRAW_ORDER_DECORATION_BUBBLE_END - DRAW_ORDER_DECORATION_BUBBLE_START + 1;
    if (count <= 0) {
        return DRAW_ORDER_DECORATION_BUBBLE_START;
    }
    const int32_t offset = ((levelNumber % count) + count) % count;
    return DRAW_ORDER_DECORATION_BUBBLE_START + offset;
}

void LevelSelectBubble::update(float dt)
{
    const float step = dt / LIMBO_BUBBLE_GROW_TIME;
    growth = std::clamp(open_ ? growth + step : growth - step, 0.0f, 1.0f);
    const float e = ease(EasingType::EaseInOutQuint, 0.0f, 1.0f, growth);

    // The bubble rises into place (sinks, in the mirrored world) during the last 60 % of its growth.
    const float radius = LIMBO_BUBBLE_MAX_SIZE * GRAVITY_LEAKS_RADIUS;
    const float k = side != 1 ? 1.0f : -1.0f;
    const float y = ease(EasingType::EaseOutQuint, position.y - k * radius * e * 0.8f, position.y,
                         (growth - 0.4f) / 0.6f);

    model->setPosition(position.x, y);
    model->setUniformScale(e * LIMBO_BUBBLE_MAX_SIZE);
    if (auto* controller = dynamic_cast<BubblePaletteController*>(model->getPaletteController())) {
        controller->update(dt);
    }

    Client& client = Client::getInstance();
    const Scene* scene = client.getTopScene();
    if (scene == nullptr) {
        return;
    }
    const uint32_t layer = scene->getDatabaseHandle(getLayer());
    if (growth == 0.0f) {
        client.hideDatabase(layer);
    } else {
        client.showDatabase(layer);
    }
}

void LevelSelectBubble::open()
{
    if (!open_ && revealSound == nullptr) {
        if (SoundManager* sounds = getSoundManager()) {
            revealSound.reset(sounds->createSoundEvent(SFX_LEVEL_REVEAL, position));
            if (revealSound != nullptr) {
                revealSound->start();
            }
        }
    }
    open_ = true;
}

void LevelSelectBubble::close()
{
    if (revealSound != nullptr) {
        revealSound->stop(true);
        revealSound.reset();
    }
    open_ = false;
}
