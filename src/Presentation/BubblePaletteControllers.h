#pragma once

#include "Presentation/PaletteController.h"

#include <cstdint>
#include <vector>

class WobbleEffect;
class PaletteTarget;
class Shader;

// A bubble's material: its instance on the model's root node, three overlapping wobbles whose start
// times and origins the bubble program ripples by, and the wobble effect the client world made for the
// model (owned). Main thread only.
class BubblePaletteController : public PaletteController
{
public:
    struct Wobble
    {
        float start;
        float origin;
    };

    BubblePaletteController(PaletteTarget& model, Ruviv::PShaderInstance* bubbleInstance);
    ~BubblePaletteController() override;

    // Moves the bubble's centre to the model's place on screen, advances the time, replaces wobbles
    // that have ended, rebases the times on the earliest and updates the effect.
    void update(float dt);

    float getTime() const { return time; }
    const std::vector<Wobble>& getWobbles() const { return wobbles; }
    // For tests: the wobbles and time the next update starts from.
    void setWobbles(float newTime, std::vector<Wobble> newWobbles);

private:
    void addWobble();

    PaletteTarget* owner;
    float time = 0.0f;
    std::vector<Wobble> wobbles;
    WobbleEffect* effect = nullptr;
};

// A gravity leak: part 0 the upper world ("Up", stencil 0), part 1 the lower ("Down", stencil 255).
class GravityLeakPaletteController : public BubblePaletteController
{
public:
    GravityLeakPaletteController(PaletteTarget& model, int32_t part);
    // The height of the ripples the bubble program draws ("maxAmplitude").
    void setMaxAmplitude(float amplitude) { setFloat("maxAmplitude", amplitude); }
};

// A level-select bubble that writes its stencil value where it draws.
class LevelSelectBubblePaletteController : public BubblePaletteController
{
public:
    LevelSelectBubblePaletteController(PaletteTarget& model, int32_t part, int32_t stencilValue);
};

// A menu bubble: the radial gradient tinted MENU_BUBBLE_COLOR, writing 1 into the stencil where it
// draws.
class MenuBubblePaletteController : public BubblePaletteController
{
public:
    MenuBubblePaletteController(PaletteTarget& model, int32_t index);
    Shader* getShader() const { return shader; }

private:
    Shader* shader = nullptr;
};
