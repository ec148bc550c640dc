/*
 * Keeps a grid of cells in which eyes open and close at random over a black cover, in a scene of
 * its own that is pushed for the building and for each update and popped again afterwards. An
 * update first deletes the eyes marked as closed, then advances the others, then lets two timers
 * place new eyes or close one. Each cell holds its eye by a raw pointer, and placed must equal the
 * number of cells that hold one, as both the random choice and the end of the popup rely on it.
 */
#include "Menus/LevelTransition.h"

#include "Menus/detail/PopupLayer.h"

#include "Client/Eyes.h"
#include "Client/Sprite.h"
#include "Client/TransitionEye.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

LevelTransition::LevelTransition() = default;

LevelTransition::~LevelTransition()
{
    deleteEyes();
}

void LevelTransition::enter()
{
    // Every later enter draws into the database of the first one.
    const uint32_t database =
        databases.empty() ? openPopupDatabase("LevelTransition", *this) : databases.front();
    const float aspect = popupAspectRatio();
    scene = makePopupScene(database, aspect);
    SceneStack& scenes = SceneStack::getInstance();
    scenes.pushScene(scene.get());
    cover = makeScreenQuad(aspect, Vectormath::Aos::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    deleteEyes();
    buildGrid(aspect);
    spawnTimer = 0.0f;
    closeTimer = 0.0f;
    spawnInterval = randomFloat(TRANSITION_SPAWN_TIMER_MIN, TRANSITION_SPAWN_TIMER_MAX);
    closeInterval = randomFloat(TRANSITION_REMOVE_TIMER_MIN, TRANSITION_REMOVE_TIMER_MAX);
    placed = 0;
    scenes.popScene();
    letsBelowUpdate = true;
    active = true;
    phase = kBurst;
}

void LevelTransition::leave()
{
    // The eyes and the cover go before the scene they were made for.
    deleteEyes();
    cover.reset();
    scene.reset();
}

void LevelTransition::deleteEyes()
{
    for (EyeCell& cell : cells) {
        delete cell.eye;
    }
    // The grid goes with its eyes, so buildGrid has to run again before spawnEye can place any.
    cells.clear();
    placed = 0;
}

void LevelTransition::update(float dt)
{
    SceneStack& scenes = SceneStack::getInstance();
    scenes.pushScene(scene.get());
    removeClosedEyes();
    updateEyes(dt);
    updateTimers(dt);
    scenes.popScene();
}

void LevelTransition::buildGrid(float aspect)
{
    const int32_t across = TRANSITION_ROWS;
    const int32_t up = TRANSITION_COLUMNS;
    if (across <= 0 || up <= 0) {
        return;
    }
    // Dividing by one more than the cells leaves a step free at both edges: 3 cells at an aspect
    // of 1.5 give a step of 0.75 and the places -0.75, 0 and 0.75.
    const float stepX = 2.0f * aspect / static_cast<float>(across + 1);
    const float stepY = 2.0f / static_cast<float>(up + 1);
    cells.reserve(cells.size() + static_cast<size_t>(across) * static_cast<size_t>(up));
    for (int32_t r = 0; r < across; ++r) {
        for (int32_t c = 0; c < up; ++c) {
            EyeCell cell;
            cell.position = Vector2(-aspect + static_cast<float>(r + 1) * stepX,
                                    -1.0f + static_cast<float>(c + 1) * stepY);
            cells.push_back(cell);
        }
    }
}

void LevelTransition::removeClosedEyes()
{
    for (EyeCell& cell : cells) {
        if (cell.eye != nullptr && cell.closed) {
            delete cell.eye;
            cell.eye = nullptr;
            // spawnEye uses the cell again; a mark left standing would delete its next eye at the
            // following update.
            cell.closed = false;
            --placed;
        }
    }
}

void LevelTransition::updateEyes(float dt)
{
    for (EyeCell& cell : cells) {
        if (cell.eye != nullptr) {
            cell.eye->update(dt);
        }
    }
}

void LevelTransition::updateTimers(float dt)
{
    // The intervals are drawn again at every update, not once per eye.
    switch (phase) {
    case kBurst:
        // Nothing closes during the burst, so placed only grows until it reaches the count.
        if (placed < TRANSITION_INITIAL_SPAWN_COUNT) {
            spawnInterval = randomFloat(TRANSITION_QUICK_SPAWN_TIMER_MIN, TRANSITION_QUICK_SPAWN_TIMER_MAX);
        } else {
            phase = kSteady;
        }
        break;
    case kSteady:
        spawnInterval = randomFloat(TRANSITION_SPAWN_TIMER_MIN, TRANSITION_SPAWN_TIMER_MAX);
        break;
    default:
        closeInterval = randomFloat(TRANSITION_QUICK_REMOVE_TIMER_MIN, TRANSITION_QUICK_REMOVE_TIMER_MAX);
        break;
    }
    spawnTimer += dt;
    closeTimer += dt;
    if (spawnTimer > spawnInterval && phase != kFinishing) {
        spawnTimer = 0.0f;
        spawnInterval = randomFloat(TRANSITION_SPAWN_TIMER_MIN, TRANSITION_SPAWN_TIMER_MAX);
        spawnEye();
    }
    // The close timer also runs through the burst, so the first closing can follow right after it.
    if (closeTimer > closeInterval && phase != kBurst) {
        closeTimer = 0.0f;
        closeInterval = randomFloat(TRANSITION_REMOVE_TIMER_MIN, TRANSITION_REMOVE_TIMER_MAX);
        // No eye is chosen among none: the draw would be a remainder of a division by 0.
        if (placed > 0) {
            // removeClosedEyes has already run in this update, so the number drawn, 1 to placed,
            // counts only eyes that are still open.
            closeEye(randomBelow(placed) + 1);
        }
    }
}

void LevelTransition::spawnEye()
{
    // With no free cell the loop below would never end; an empty grid is turned away here too.
    if (placed >= static_cast<int32_t>(cells.size())) {
        return;
    }
    const auto count = static_cast<int32_t>(cells.size());
    EyeCell* cell = nullptr;
    do {
        cell = &cells[static_cast<size_t>(randomBelow(count))];
    } while (cell->eye != nullptr);
    cell->eye = new TransitionEye();
    const float dx = randomFloat(-TRANSITION_OFFSET_X, TRANSITION_OFFSET_X);
    const float dy = randomFloat(-TRANSITION_OFFSET_Y, TRANSITION_OFFSET_Y);
    cell->eye->setPosition(cell->position + Vector2(dx, dy));
    ++placed;
}

void LevelTransition::closeEye(int32_t k)
{
    int32_t count = 0;
    for (EyeCell& cell : cells) {
        // The counter rises only at cells that hold an eye: with the first cell empty and the next
        // two held, k = 2 picks the third.
        if (cell.eye != nullptr && ++count == k) {
            cell.eye->getEyes()->close();
            cell.closed = true;
            return;
        }
    }
}
