#pragma once

#include "Menus/ListSlide.h"

#include "Foundation/LeaderboardManager.h"
#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <vector>

class Sprite;
class TextSprite;
class TotemDances;

// One row of the leaderboards menu: an entry's record, the row's place and slide, and, only while the
// row is visible, its texts (name, score) and figures (one per level, graded by the record). The row
// owns its visuals. Main thread only.
class LeaderboardEntry
{
public:
    explicit LeaderboardEntry(LeaderboardEntryData data);
    virtual ~LeaderboardEntry();
    LeaderboardEntry(const LeaderboardEntry&) = delete;
    LeaderboardEntry& operator=(const LeaderboardEntry&) = delete;

    // The row takes the text over and shows the record's name (and the rank while selected).
    void setNameText(TextSprite* text);
    // The row takes the text over and shows the score in decimal.
    void setScoreText(TextSprite* text);
    void setHighlightColor(const Vectormath::Aos::Vector3& color) { highlightColor = color; }
    // The row takes the sprite over and tints it by the share of normal level i's diamonds collected.
    void addLevelSprite(int32_t i, Sprite* sprite, const TotemDances& grading);
    // The row takes the sprite over, tinted as incomplete unless secret level i is unlocked.
    void addSecretLevelSprite(int32_t i, Sprite* sprite);
    // The row keeps the sprite when secret diamond i was collected and deletes it otherwise.
    void addDiamondSprite(int32_t i, Sprite* sprite);
    // The row takes the icon over; hideIcon takes it out of the scene.
    void setIconSprite(Sprite* sprite);
    void hideIcon();

    void highlight();
    void unhighlight();
    // Moves the visuals by d; moveBy also moves the row's place.
    void moveVisuals(const Vector2& d);
    void moveBy(const Vector2& d);
    // Puts freshly made visuals (at the templates' places) at the row's place.
    void placeVisuals();
    // Slides the row down by distance over duration seconds; a running slide carries its rest into
    // the new one.
    void startSlide(float duration, float distance);
    void update(float dt);
    // alpha <= 0 deletes the visuals; above 0 it tints them, and the caller makes them first when the
    // row has none.
    void setAlpha(float alpha);
    // Deletes the texts and sprites; the record, place and slide stay.
    void deleteVisuals();

    bool hasVisuals() const { return !texts.empty() || !sprites.empty(); }
    const Vector2& getPosition() const { return position; }
    const LeaderboardEntryData& getData() const { return data; }
    bool isSelected() const { return selected; }
    const std::vector<Sprite*>& getSprites() const { return sprites; }
    const std::vector<TextSprite*>& getTexts() const { return texts; }
    TextSprite* getNameText() const { return nameText; }
    Sprite* getIconSprite() const { return iconSprite; }

private:
    // The first text of a row fixes where its visuals stand relative to its place.
    void takeOrigin(const TextSprite& text);

    Sprite* iconSprite = nullptr;
    std::vector<Sprite*> sprites;
    std::vector<TextSprite*> texts;
    Vectormath::Aos::Vector3 normalColor{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 highlightColor{1.0f, 1.0f, 1.0f};
    LeaderboardEntryData data;
    ListSlide slide;
    TextSprite* nameText = nullptr;
    bool originPending = true;
    Vector2 origin;
    Vector2 position;
    bool selected = false;
};
