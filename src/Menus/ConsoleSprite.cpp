/*
 * Lets the debug console drive a menu sprite through the ConsolePanel interface, each call going
 * straight on to the one Sprite.
 */
#include "Menus/ConsoleSprite.h"

#include "Menus/MenuXmlAttributes.h"

#include <utility>

// Left and top alignment keep that corner fixed when setSize changes the size.
ConsoleSprite::ConsoleSprite(std::string textureName, int32_t sceneIndex, bool noMipmaps)
    : sprite(std::move(textureName), kAlignLeft, kAlignTop, sceneIndex, noMipmaps)
{
}

void ConsoleSprite::setPosition(const Vector2& position)
{
    sprite.setPosition(position);
}

void ConsoleSprite::setTint(const Vectormath::Aos::Vector4& tint)
{
    sprite.setTint(tint);
}

void ConsoleSprite::setSize(const Vector2& size)
{
    sprite.setSize(size);
}

void ConsoleSprite::moveUnder(Ruviv::PNode* parent)
{
    sprite.attachTo(parent);
}
