/*
 * Builds and maintains the visuals of one list row. The setters put heap-made texts and sprites
 * into two lists that the row deletes itself, and the first text fixes the origin. From then on
 * the row's place and its visuals move together, while deleteVisuals drops only the visuals. A row
 * that becomes visible again is filled by the same setters and then needs placeVisuals, which
 * carries the new visuals from the origin to the place.
 */
#include "Menus/LeaderboardEntry.h"

#include "Client/Sprite.h"
#include "Server/TotemDances.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"

#include <algorithm>
#include <utility>

namespace {

using Vectormath::Aos::Vector4;

template <typename T> bool within(const std::vector<T>& list, int32_t i)
{
    return i >= 0 && static_cast<size_t>(i) < list.size();
}

// An index beyond the record's list reads as false, so a short record counts as locked or not
// collected.
bool flagAt(const std::vector<bool>& flags, int32_t i)
{
    return within(flags, i) && flags[static_cast<size_t>(i)];
}

} // namespace

LeaderboardEntry::LeaderboardEntry(LeaderboardEntryData data) : data(std::move(data)) {}

LeaderboardEntry::~LeaderboardEntry()
{
    deleteVisuals();
}

// The icon and name pointers alias elements of the lists, so they are nulled here; highlight and
// hideIcon test them before use.
void LeaderboardEntry::deleteVisuals()
{
    for (Sprite* sprite : sprites) {
        delete sprite;
    }
    sprites.clear();
    for (TextSprite* text : texts) {
        delete text;
    }
    texts.clear();
    iconSprite = nullptr;
    nameText = nullptr;
}

// Runs after the text is in the list, hence the size of 1. originPending stays false after the
// visuals are deleted, so rebuilt texts don't throw away the place the row has scrolled to.
void LeaderboardEntry::takeOrigin(const TextSprite& text)
{
    if (texts.size() == 1 && originPending) {
        position = origin = text.getPosition();
        originPending = false;
    }
}

// The layout's colour is kept before any highlight can replace it; unhighlight restores it.
void LeaderboardEntry::setNameText(TextSprite* text)
{
    text->setText(data.name);
    normalColor = text->getColor().getXYZ();
    texts.push_back(text);
    nameText = text;
    takeOrigin(*text);
}

void LeaderboardEntry::setScoreText(TextSprite* text)
{
    text->setText(intToWideString(data.score));
    texts.push_back(text);
    takeOrigin(*text);
}

void LeaderboardEntry::addLevelSprite(int32_t i, Sprite* sprite, const TotemDances& grading)
{
    if (!flagAt(data.levelUnlocked, i)) {
        sprite->setColor(hexToColor(MENU_LEADERBOARD_INCOMPLETE_LEVELMAN_COLOR));
    } else if (within(data.levelBest, i) && within(data.levelLast, i)) {
        const int32_t step = grading.getStepForProgress(data.levelBest[static_cast<size_t>(i)],
                                                        data.levelLast[static_cast<size_t>(i)]);
        // Platinum is tested before gold, since a step that reaches the higher threshold would
        // pass the lower one too. A level missing from either list keeps the layout's colour.
        if (step >= SCOREMAN_PLATINUM_LEVEL - 1) {
            sprite->setColor(hexToColor(MENU_LEADERBOARD_PLATINUM_LEVELMAN_COLOR));
        } else if (step >= SCOREMAN_GOLD_LEVEL - 1) {
            sprite->setColor(hexToColor(MENU_LEADERBOARD_GOLD_LEVELMAN_COLOR));
        }
    }
    sprites.push_back(sprite);
}

void LeaderboardEntry::addSecretLevelSprite(int32_t i, Sprite* sprite)
{
    if (!flagAt(data.secretLevelUnlocked, i)) {
        sprite->setColor(hexToColor(MENU_LEADERBOARD_INCOMPLETE_LEVELMAN_COLOR));
    }
    sprites.push_back(sprite);
}

void LeaderboardEntry::addDiamondSprite(int32_t i, Sprite* sprite)
{
    if (flagAt(data.secretDiamond, i)) {
        sprites.push_back(sprite);
    } else {
        delete sprite;
    }
}

void LeaderboardEntry::setIconSprite(Sprite* sprite)
{
    iconSprite = sprite;
    sprites.push_back(sprite);
}

void LeaderboardEntry::hideIcon()
{
    if (iconSprite != nullptr && std::find(sprites.begin(), sprites.end(), iconSprite) != sprites.end()) {
        // Only detached: the icon stays in the list, so it still moves with the row and is deleted
        // with it.
        iconSprite->detach();
    }
}

void LeaderboardEntry::highlight()
{
    selected = true;
    for (TextSprite* text : texts) {
        text->setColor(Vector4(highlightColor, 1.0f));
    }
    if (nameText != nullptr) {
        // Built from the record rather than the shown text, so repeated calls don't stack ranks:
        // rank 12 and name "Lox" give "12. Lox".
        nameText->setText(intToWideString(data.displayRank) + L". " + data.name);
    }
}

void LeaderboardEntry::unhighlight()
{
    selected = false;
    for (TextSprite* text : texts) {
        text->setColor(Vector4(normalColor, 1.0f));
    }
    if (nameText != nullptr) {
        nameText->setText(data.name);
    }
}

void LeaderboardEntry::moveVisuals(const Vector2& d)
{
    for (Sprite* sprite : sprites) {
        sprite->setPosition(sprite->getPosition() + d);
    }
    for (TextSprite* text : texts) {
        const Vector2 at = text->getPosition() + d;
        text->setPosition(at.x, at.y);
    }
}

void LeaderboardEntry::moveBy(const Vector2& d)
{
    moveVisuals(d);
    position += d;
}

void LeaderboardEntry::placeVisuals()
{
    // A relative move, so it may run only once for each fresh set: with the origin at y 10 and the
    // place at y 30, the visuals move by 20.
    moveVisuals(position - origin);
}

void LeaderboardEntry::startSlide(float duration, float distance)
{
    slide.start(distance, duration);
}

void LeaderboardEntry::update(float dt)
{
    if (const float step = slide.advance(dt); step != 0.0f) {
        // The place moves even when the row has no visuals, so a hidden row can slide into view.
        moveBy(Vector2(0.0f, step));
    }
}

void LeaderboardEntry::setAlpha(float alpha)
{
    if (alpha <= 0.0f) {
        deleteVisuals();
        return;
    }
    for (Sprite* sprite : sprites) {
        Vector4 tint = sprite->getTint();
        // Only the alpha of the tint changes; the grading colour set through setColor is not
        // touched.
        tint.setW(alpha);
        sprite->setTint(tint);
    }
    for (TextSprite* text : texts) {
        Vector4 color = text->getColor();
        color.setW(alpha);
        text->setColor(color);
    }
}
