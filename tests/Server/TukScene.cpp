/*
 * Builds the level, pads and characters that the character tests share, and steps input and world
 * together. The constructor connects a scripted pad to each slot of the global InputManager, and
 * the destructor takes them out again so the next test starts clean.
 */
#include "TukScene.h"

#include "Application/InputManager.h"
#include "Server/PhysicsBox.h"

TukScene::TukScene(bool mirrored) : grid(600, 60), mirroredSide(mirrored)
{
    if (mirrored) {
        grid.fillSide(0, 0, 600, 60, 0);
        grid.fillKind(0, 0, 600, 10, 1);
    } else {
        grid.fillKind(0, int32_t(kFloorTop), 600, 60, 1);
    }
    InputManager& input = InputManager::getInstance();
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        input.resetPlayer(slot);
        pads[size_t(slot)] = std::make_shared<ScriptedPad>();
        input.addDevice(slot, pads[size_t(slot)]);
    }
    input.update(kFrame);
    Server::getInstance().clearOutgoingMessages();
}

TukScene::~TukScene()
{
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        InputManager::getInstance().resetPlayer(slot);
    }
}

ServerTuk* TukScene::spawn(int32_t index, float x, bool local)
{
    auto character = std::make_unique<ServerTuk>(grid.level(), index, x, 0.0f, -1, local);
    const float half = character->getBox()->getSize().y / 2.0f;
    // The height is known only once the character exists, so it is built at y 0 and then moved to
    // touch the floor or ceiling.
    const float y = mirrored() ? 10.0f + half : kFloorTop - half;
    character->getBox()->setPosition(x, y);
    ServerTuk* live = joinWorld(std::move(character));
    frames(1);
    return live;
}

void TukScene::frames(int count)
{
    for (int i = 0; i < count; ++i) {
        // Input goes first, so a pad changed before the call acts in this very frame.
        InputManager::getInstance().update(kFrame);
        world.frame(kFrame);
    }
}

StackScene::StackScene()
{
    pim = spawn(0, 100.0f);
    lox = spawn(1, 100.0f);
    lox->getBox()->setPosition(100.0f, pim->getBox()->getTop() - 3.8f - 0.01f);
    // Gives up quietly after 30 frames if Lox has not settled on Pim.
    for (int i = 0; i < 30 && lox->getRidden() != pim; ++i) {
        frames(1);
    }
}

bool RecordingRewards::unlockReward(int32_t id)
{
    unlocked.push_back(id);
    return true;
}
