#pragma once

#include "Application/LevelGameQueries.h"

#include "Foundation/ObjectId.h"
#include "Foundation/Vector2.h"

#include <string>

// The in-game state as a level sees it outside play: it makes no chunk objects, shows no debug view
// and has a flat curve that ignores the points it is given.
class QuietLevelGame : public LevelGameQueries
{
public:
    bool shouldSpawnChunkObjects() const override { return false; }
    void forgetChunkObjects(const std::string&) override {}
    bool isDebugView() const override { return false; }
    void onObjectSpawned(const ObjectId&) override {}
    float evaluateCurve(float) const override { return 0.0f; }
    void addCurvePoint(const Vector2&) override {}
    DemoDirectorControl* getDemoDirector() override { return nullptr; }
};

