#pragma once

#include "Particles/ParticleBehavior.h"

#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

class Camera;
class ParticleEmitter;

namespace ParticleTest {

// The client world as emitters and behaviours see it: a camera, two character slots with a screen
// position and phase sine, and the objects alive by runtime id, recording the emitter news they get.
class FakeClient final : public ClientServices
{
public:
    FakeClient();
    ~FakeClient() override;

    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t slot, Vector2& position) override;
    bool getPlayerGlow(int32_t slot, Vector2& screenPosition, float& phaseSine) override;
    Camera* getCamera() override { return camera; }
    void notifyEmitterDestroyed(int32_t runtimeId, ParticleEmitter* emitter) override;

    Camera* camera = nullptr;
    bool hasPlayer[2] = {false, false};
    Vector2 screen[2];
    float phaseSine[2] = {0.0f, 0.0f};
    std::set<int32_t> liveObjects;
    std::vector<std::pair<int32_t, ParticleEmitter*>> told;
    // The client-side characters of slots 0-2 and their world positions.
    bool hasCharacter[3] = {false, false, false};
    Vector2 characterPosition[3];
};

// A level of whole cells: its cell rectangle (left ≤ x < right, top ≤ y < bottom), the solid cells
// and the cave.
class FakeLevel final : public LevelServices
{
public:
    FakeLevel();
    ~FakeLevel() override;

    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    bool isCaveEnabled() override { return cave; }
    bool isWorldPointInBounds(const Vector2& world, int32_t margin) override;
    bool findSolidAlongAxis(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit) override;
    Level* getLevel() override { return tileKind ? reinterpret_cast<Level*>(levelStandIn) : nullptr; }
    int32_t getTileKindAt(const Level&, float x, float y) override { return tileKind(x, y); }

    // The side of the split at a world position; while unset there is no level (side 1 everywhere).
    std::function<int32_t(float, float)> tileKind;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 100;
    int32_t bottom = 40;
    bool cave = false;
    std::set<std::pair<int32_t, int32_t>> solid;
    // The axes of the legs asked for, while recording.
    bool recording = true;
    std::vector<int32_t> axesAsked;

private:
    // Storage whose address stands for the level; never read.
    alignas(16) unsigned char levelStandIn[16] = {};
};

// A behaviour of a fixed table of particles: place i at positions[i] with colour record colours[i]
// every frame, or, with moving set, integrate, fade and move them each frame. Its answers are fields.
class TableBehavior : public ParticleBehavior
{
public:
    explicit TableBehavior(uint32_t count);

    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    bool isFinished() override { return finished; }
    bool survivesOutsideLevel() override { return survives; }
    bool suspendsWhenOffScreen() override { return suspends; }
    Rectanglef getInitialBounds() override { return initialBounds; }
    void setPhysics(float gravityEffect, float friction)
    {
        gravity = gravityEffect;
        airFriction = friction;
    }

    std::vector<Vectormath::Aos::Vector4> positions;
    std::vector<Vectormath::Aos::Vector4> colours;
    std::vector<Vectormath::Aos::Vector3> velocities;
    std::vector<float> lives;
    bool moving = false;
    bool finished = false;
    bool survives = false;
    bool suspends = false;
    uint32_t updates = 0;
    Rectanglef initialBounds{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace ParticleTest
