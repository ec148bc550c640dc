#pragma once

#include <cstdint>

// The scene of the lit character program and what its test checks: a jointed bar skinned by the
// built-in skinning, transform and lighting network, its tip bent by an animation that loops over
// two seconds, lit by the four nearest of five lights (none with the argument "dark").
namespace LitCharacter {

constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;
// The frame's clear colour.
constexpr float kBackground[3] = {0.7f, 0.75f, 0.8f};
// The argument that leaves the lights out.
constexpr const char* kDarkArgument = "dark";

struct Light
{
    float position[3];
    float colour[4];
};

// World positions and colours. The lights stand far away, so every vertex of the bar (which faces
// +z) sees them in the same directions: ahead, 45 degrees to the side, behind, edge-on; the fifth,
// farthest one is left out by the nearest-four choice.
constexpr Light kLights[] = {
    {{0.0f, 0.0f, 1000.0f}, {0.4f, 0.25f, 0.1f, 1.0f}},
    {{1000.0f, 0.0f, 1000.0f}, {0.2f, 0.2f, 0.4f, 1.0f}},
    {{0.0f, 0.0f, -1000.0f}, {0.5f, 0.5f, 0.5f, 1.0f}},
    {{0.0f, -1000.0f, -3.2f}, {0.0f, 0.4f, 0.0f, 1.0f}},
    {{0.0f, 0.0f, 5000.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
};
constexpr uint32_t kLightCount = sizeof(kLights) / sizeof(kLights[0]);

// Where the bar's body stands, and the normal of every vertex.
constexpr float kBodyPosition[3] = {-1.0f, -0.3f, -3.2f};
constexpr float kNormal[3] = {0.0f, 0.0f, 1.0f};

} // namespace LitCharacter
