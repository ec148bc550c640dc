#pragma once

#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Foundation/Vector2.h"
#include "Server/ObjectData.h"
#include "Server/ServerInhabitant.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class BoxObject;

// The settings of one fin record; the defaults are the constants' defaults.
struct FinSettings
{
    Vector2 position{30.0f, 28.0f};
    float size = 1.0f;
    std::set<InhabitantTarget> loves;
    std::set<InhabitantTarget> hates;
    bool seeThroughSplit = false;
    float attractionRange = 25.0f;
    bool unnumbable = false;
    float chaseSpeed = 10.0f;
};

// The fin record of the settings.
std::unique_ptr<FinData> finRecord(const FinSettings& settings);

// A 64 × 40 level with ground on row 30 (its top at y 30) and walls on columns 0 and 63, into which the
// test drops fins and other objects. The records live as long as the scene.
struct FinScene
{
    FinScene();

    // A fin of the settings in the world.
    ServerInhabitant* addFin(const FinSettings& settings = {});
    // A box of the type at the centre, touching every type; in the world when joined.
    BoxObject* addBox(int32_t objectType, const Vector2& centre, const Vector2& size = {1.0f, 1.0f},
                      bool joined = true);
    // A player character box (1 × 1) of the character index, in the world.
    BoxObject* addPlayer(int32_t characterIndex, const Vector2& centre);
    // Frames of 1/60 s.
    void run(int frames);

    ServerWorld world;
    GridLevel grid;
    std::vector<std::unique_ptr<FinData>> records;
    // Boxes made but kept out of the world.
    std::vector<std::unique_ptr<BoxObject>> loose;
};
