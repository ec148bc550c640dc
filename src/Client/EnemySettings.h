#pragma once

#include <cstdint>
#include <string>

// What an enemy's client object is drawn with: the body and soul model files with their uniform
// scales, the size class of its respawn effect (0-3), and for an animated body its animation set.
// A plain value.
struct EnemySettings
{
    std::string modelFile;
    std::string soulModelFile;
    float modelScale = 0.0f;
    float soulScale = 0.0f;
    int32_t sizeKind = 0;
    bool animated = false;
    std::string animationSet;
};
