#pragma once

#include "Presentation/PaletteTarget.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class MenuBubblePaletteController;

// One wobbling, growing "gravity_blob" disc of the menu backdrop. Where it lies it writes 1 into the
// stencil, so the hidden background layer shows through it; opaque it is drawn too, transparent only
// its stencil is. Made hidden in the top scene's current layer. Main thread only.
class MenuBubble : public PaletteTarget
{
public:
    // index picks the bubble's own shader (0 or 1), so two bubbles change their looks independently.
    explicit MenuBubble(int32_t index);
    virtual ~MenuBubble();
    MenuBubble(const MenuBubble&) = delete;
    MenuBubble& operator=(const MenuBubble&) = delete;

    // Shown opaque and not growing at the position (menu units, y upwards as models take it).
    void show(const Vector2& position);
    void hide();
    void setOpaque();
    void setTransparent();
    void startGrowing() { growing = true; }
    bool hasReachedFallScale() const;
    // Nothing while hidden; growing multiplies the scale by MENU_BUBBLE_GROW_SPEED a second.
    void update(float dt);

    bool isVisible() const { return visible; }
    bool isGrowing() const { return growing; }
    float getScale() const { return scale; }
    Ruviv::PNode* getRootNode() const override { return model; }
    // In layout terms (y downwards), as the palette controller places the bubble's centre on screen.
    Vectormath::Aos::Vector3 getPosition() const override;

private:
    // The node's transform: the translation, the quarter turn about x and the uniform size.
    void updateTransform();

    bool visible = false;
    std::unique_ptr<MenuBubblePaletteController> paletteController;
    bool growing = false;
    float scale = 0.0f;
    Ruviv::PNode* model = nullptr;
    Ruviv::PNode* parentNode = nullptr;
    // The model's translation: y upwards.
    Vectormath::Aos::Vector3 translation{0.0f, 0.0f, 0.0f};
};
