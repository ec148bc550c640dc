#pragma once

#include "Application/ConsolePanel.h"

#include "Client/Sprite.h"

#include <cstdint>
#include <string>

// The debug console's panel as a menu sprite: a quad of the texture with its top-left corner at its
// position, in the top scene of construction. Main thread only.
class ConsoleSprite final : public ConsolePanel
{
public:
    ConsoleSprite(std::string textureName, int32_t sceneIndex, bool noMipmaps);

    void setPosition(const Vector2& position) override;
    void setTint(const Vectormath::Aos::Vector4& tint) override;
    void setSize(const Vector2& size) override;
    void moveUnder(Ruviv::PNode* parent) override;

    const Sprite& getSprite() const { return sprite; }

private:
    Sprite sprite;
};
