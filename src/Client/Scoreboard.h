#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class DiamondSection;
class ScoreboardCallback;
class Sprite;
class TextSprite;

// A small animated sign in the level beside a character: a diamond frame of three pieces that rises,
// opens its two triangles towards each other while the band between them closes, fades in its
// content (a diamond icon, the collected count, a divider and the encountered count, or in trink mode
// one trink icon), bobs or slides while shown and fades out when hidden. Positions are level
// coordinates (y down); the root node's translation holds (x, -y, 0). The owner hears through the
// callback when the sign has opened and when it has gone. Main thread only.
class Scoreboard
{
public:
    enum State : int32_t {
        kHidden = 0,
        kFadingIn = 1,
        kOpening = 2,
        kContentFadingIn = 3,
        kOpen = 4,
        kShown = 5,
        kFadingOut = 6,
    };

    // The root node "scoreboardroot..." under the particle layer of the client's top scene; no root
    // without a top scene. The callback is not owned and may be null.
    explicit Scoreboard(ScoreboardCallback* callback);
    // Releases the content and destroys the root node.
    virtual ~Scoreboard();
    Scoreboard(const Scoreboard&) = delete;
    Scoreboard& operator=(const Scoreboard&) = delete;

    // Builds the pieces and the content anew (with the counts and trink flag of now) and starts the
    // sign beside the anchor (x, y) of world side `side` (0 the mirrored world), in state 1.
    virtual void show(float x, float y, int32_t side);
    // Starts the fade-out while the sign is shown.
    virtual void hide();
    // One frame of dt seconds; nothing while not shown.
    virtual void update(float dt);

    // Slides the sign by the offset once it is in state 3 or later.
    void moveBy(const Vector2& offset);
    // Read at the next show.
    void setCounts(int32_t collected, int32_t encountered);
    void setCollectedCount(int32_t count) { collectedCount = count; }
    void setEncounteredCount(int32_t count) { encounteredCount = count; }
    int32_t getCollectedCount() const { return collectedCount; }
    int32_t getEncounteredCount() const { return encounteredCount; }
    void setContentColour(const Vectormath::Aos::Vector3& colour) { contentColour = colour; }
    // Only its height is used.
    void setOwnerSize(const Vector2& size) { ownerSize = size; }
    // Seconds of the fade-in, the opening, the content's fade-in and the fade-out.
    void setTimings(float fadeIn, float opening, float contentFadeIn, float fadeOut);
    // Multiplies every alpha the sign applies but the opening's.
    void setAlphaScale(float scale) { alphaScale = scale; }
    // One trink icon instead of the counts, from the next show on; there is no way back.
    void setTrinkMode() { trinkMode = true; }
    void setTrinkCollected(bool collected) { trinkCollected = collected; }
    bool isTrinkMode() const { return trinkMode; }
    bool isTrinkCollected() const { return trinkCollected; }

    Vector2 getPosition() const { return position; }
    void setPosition(const Vector2& newPosition);

    int32_t getState() const { return state; }
    bool isShown() const { return shown; }
    bool isMoving() const { return moving; }
    float getAlphaScale() const { return alphaScale; }
    float getBobDuration() const { return bobDuration; }
    Ruviv::PNode* getRootNode() const { return rootNode; }
    // Pieces 0 (first triangle), 1 (band) and 2 (second triangle); null before the first show.
    const DiamondSection* getSection(size_t index) const { return sections[index].get(); }
    const Sprite* getIcon() const { return icon.get(); }
    // Null in trink mode and before the first show, like both texts.
    const Sprite* getDivider() const { return divider.get(); }
    const TextSprite* getCollectedText() const { return collectedText.get(); }
    const TextSprite* getEncounteredText() const { return encounteredText.get(); }

private:
    void releaseContent();
    void buildPieces();
    void buildContent();
    // Takes every piece, sprite and text out of the scene; they stay alive.
    void detachContent();
    void setSignParameter(const char* name, float value);
    void setContentAlpha(float alpha);
    // The rise from the start to the end position, time seconds after the show.
    void rise(float time);
    void motionStep(float dt);
    void moveStep(float dt);
    void bobStep(float dt);

    Ruviv::PNode* rootNode = nullptr;
    uint32_t rootDatabase = 0;
    std::array<std::unique_ptr<DiamondSection>, 3> sections;
    int32_t state = kHidden;
    float stateTimer = 0.0f;
    float moveTimer = 0.0f;
    Vector2 startPosition;
    Vector2 endPosition;
    Vector2 moveTarget;
    Vector2 position;
    float halfBandHeight = 0.0f;
    bool stageBegun = false;
    std::unique_ptr<Sprite> icon;
    std::unique_ptr<Sprite> divider;
    std::unique_ptr<TextSprite> collectedText;
    std::unique_ptr<TextSprite> encounteredText;
    int32_t collectedCount = 0;
    int32_t encounteredCount = 0;
    ScoreboardCallback* callback;
    Vectormath::Aos::Vector3 contentColour{0.0f, 0.0f, 0.0f};
    bool shown = false;
    bool moving = false;
    float alphaScale = 1.0f;
    float fadeInTime;
    float openingTime;
    float contentFadeInTime;
    float fadeOutTime;
    float width;
    float bandHeight;
    float triangleHeight;
    Vector2 ownerSize;
    float bobDistance;
    float bobDuration;
    float bobTimer = 0.0f;
    Vector2 bobTarget;
    Vector2 bobOrigin;
    bool bobBegun = false;
    int32_t sideSign = 1;
    bool trinkMode = false;
    bool trinkCollected = false;
};
