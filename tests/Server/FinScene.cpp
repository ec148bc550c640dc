/*
 * Sets up a walled level in which tests place fins, boxes and players and then step the world at
 * 1/60 s.
 */
#include "FinScene.h"

#include "BoxTestObjects.h"
#include "ScriptTestObjects.h"

std::unique_ptr<FinData> finRecord(const FinSettings& settings)
{
    auto record = std::make_unique<FinData>(settings.position, 0.0f, settings.size, settings.seeThroughSplit,
                                            settings.attractionRange, settings.unnumbable, settings.chaseSpeed);
    record->setLoves(settings.loves);
    record->setHates(settings.hates);
    return record;
}

FinScene::FinScene() : grid(64, 40)
{
    grid.fillKind(0, 30, 64, 31, 1);
    grid.fillKind(0, 0, 1, 40, 1);
    grid.fillKind(63, 0, 64, 40, 1);
}

ServerInhabitant* FinScene::addFin(const FinSettings& settings)
{
    // The record is stored first because the inhabitant takes a plain pointer to it. Each record
    // has its own allocation, so the pointer stays good when the vector grows.
    records.push_back(finRecord(settings));
    return joinWorld(std::make_unique<ServerInhabitant>(grid.level(), records.back().get(), -1));
}

BoxObject* FinScene::addBox(int32_t objectType, const Vector2& centre, const Vector2& size, bool joined)
{
    auto object = std::make_unique<BoxObject>(grid.level(), centre, size, objectType, true);
    if (joined) {
        return addToWorld(std::move(object));
    }
    // The scene owns a box that stays out of the world, which keeps the returned pointer valid for
    // the scene's lifetime.
    loose.push_back(std::move(object));
    return loose.back().get();
}

BoxObject* FinScene::addPlayer(int32_t characterIndex, const Vector2& centre)
{
    return joinWorld(std::make_unique<TestPlayer>(grid.level(), centre, characterIndex));
}

void FinScene::run(int frames)
{
    for (int i = 0; i < frames; ++i) {
        world.frame(1.0f / 60.0f);
    }
}
