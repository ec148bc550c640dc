#pragma once

#include <cstdint>
#include <string>

class DemoDirectorControl;
class ObjectId;
class Vector2;

// What the running level asks of the in-game state that owns it: whether a chunk joining the level map
// makes its objects now, that a chunk dropped from the map takes its object records along, the
// objects it made, the curve of checkpoints, the intermezzo's director and the cheat-theme flag. The in-game state implements it and hands itself to the level it creates. Main
// thread only.
class LevelGameQueries
{
public:
    virtual ~LevelGameQueries() = default;

    // True during play; chunks joined while loading get their objects when play starts.
    virtual bool shouldSpawnChunkObjects() const = 0;
    // The removed and restored object records of that chunk are forgotten.
    virtual void forgetChunkObjects(const std::string& chunkName) = 0;
    // The cheat theme is on: the level's own themes wait until it is off.
    virtual bool isDebugView() const = 0;
    // A chunk made the object of that record: it is no longer among the removed ones.
    virtual void onObjectSpawned(const ObjectId& id) = 0;
    // The lower bound of the camera and the respawn at x, and a checkpoint of that curve.
    virtual float evaluateCurve(float x) const = 0;
    virtual void addCurvePoint(const Vector2& position) = 0;
    // The intermezzo's director; null when none runs.
    virtual DemoDirectorControl* getDemoDirector() = 0;
    // The start kind of the running level (0 to 6; 4 starts it in limbo). 0 unless the state says.
    virtual int32_t getStartKind() const { return 0; }
};
