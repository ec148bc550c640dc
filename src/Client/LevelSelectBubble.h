#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>

class FMODEvent;
class Model;

// The soap-bubble blob that grows around a level-select character when the players come near: it grows
// and shrinks over LIMBO_BUBBLE_GROW_TIME, rises into place in the last part of its growth, plays the
// level's reveal sound when it opens and shows the decoration layer of its level while it is there.
// Main thread only.
class LevelSelectBubble
{
public:
    // side is the owner model's upright value (1 upright, otherwise mirrored); levelNumber the overall
    // number of the level it leads to, which also picks its decoration layer and stencil value.
    LevelSelectBubble(const Vector2& position, int32_t side, int32_t levelNumber);
    // Deletes the model; stops and deletes the reveal sound.
    virtual ~LevelSelectBubble();
    LevelSelectBubble(const LevelSelectBubble&) = delete;
    LevelSelectBubble& operator=(const LevelSelectBubble&) = delete;

    // Grows or shrinks by dt seconds, places and scales the model, wobbles it, and asks the client to
    // hide the level's layer at growth 0 and to show it otherwise.
    void update(float dt);
    // Plays the reveal sound unless the bubble is already open or the sound still exists.
    void open();
    // Stops the reveal sound.
    void close();
    void setPosition(const Vector2& value) { position = value; }

    bool isFullyOpen() const { return growth == 1.0f; }
    bool isFullyClosed() const { return growth == 0.0f; }
    bool isOpen() const { return open_; }
    int32_t getLevelNumber() const { return levelNumber; }
    int32_t getSide() const { return side; }
    float getGrowth() const { return growth; }
    Vector2 getPosition() const { return position; }
    Model* getModel() const { return model.get(); }
    FMODEvent* getRevealSound() const { return revealSound.get(); }
    // The draw order of the level's decoration layer.
    int32_t getLayer() const;

private:
    std::unique_ptr<Model> model;
    int32_t side;
    Vector2 position;
    bool open_ = false;
    float growth = 0.0f;
    int32_t levelNumber;
    std::unique_ptr<FMODEvent> revealSound;
};
