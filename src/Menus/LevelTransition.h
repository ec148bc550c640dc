#pragma once

#include "Menus/EyeCell.h"

#include "Application/State.h"

#include <cstdint>
#include <memory>
#include <vector>

class Scene;
class Sprite;

// The popup that covers the screen with black while a level loads and lets pairs of eyes open at
// random places of a grid on it: a quick burst first, then one every few seconds while others close.
// Once the owner says loading is over (finish) no eyes come and the rest close quickly; the owner
// closes the popup when none is left. The state below keeps updating meanwhile. Draws with the game's
// random numbers. Main thread only.
class LevelTransition : public Popup
{
public:
    enum Phase : int32_t {
        kBurst = 0,
        kSteady = 1,
        kFinishing = 2,
    };

    LevelTransition();
    // Deletes the eyes still placed when the popup goes without leaving (the game quitting mid-load).
    ~LevelTransition() override;

    // Builds the scene, the cover and the grid afresh.
    void enter() override;
    // Deletes every eye, the grid, the cover and the scene.
    void leave() override;
    // dt in seconds.
    void update(float dt) override;

    // No more eyes come; the placed ones close quickly.
    void finish() { phase = kFinishing; }
    // Finishing, and no eye is left.
    bool isFinished() const { return placed == 0 && phase == kFinishing; }
    // The popup stack drops the popup (calling leave) once it is on top.
    void close() { setActive(false); }

    // The cells across (TRANSITION_ROWS) by up (TRANSITION_COLUMNS), inset one step from every edge
    // of -aspect..aspect by -1..1, column by column.
    void buildGrid(float aspect);
    void removeClosedEyes();
    void updateEyes(float dt);
    void updateTimers(float dt);
    // Puts eyes into a free cell drawn at random; nothing when none is free.
    void spawnEye();
    // Closes the eyes of the k-th cell (from 1) that holds eyes; nothing when fewer hold eyes.
    void closeEye(int32_t k);

    const std::vector<EyeCell>& getCells() const { return cells; }
    int32_t getPlaced() const { return placed; }
    int32_t getPhase() const { return phase; }
    float getSpawnInterval() const { return spawnInterval; }
    float getCloseInterval() const { return closeInterval; }

private:
    void deleteEyes();

    std::unique_ptr<Scene> scene;
    std::unique_ptr<Sprite> cover;
    float spawnTimer = 0.0f;
    float closeTimer = 0.0f;
    float spawnInterval = 0.0f;
    float closeInterval = 0.0f;
    std::vector<EyeCell> cells;
    int32_t placed = 0;
    int32_t phase = kBurst;
};
