#pragma once

#include <functional>

// Where the sound code takes the camera from to place sound effects: the x of the camera's position
// and the left and right edges of its visible world rectangle. The client world's camera answers it
// once it exists; until a query is set there is no camera, effects that need one do not play and
// events keep their default pan. Main thread only.
struct SoundCameraView
{
    float positionX = 0.0f;
    float visibleLeft = 0.0f;
    float visibleRight = 0.0f;
};

// Fills the view and returns true, or false when there is no camera now.
using SoundCameraQuery = std::function<bool(SoundCameraView& view)>;

// An empty query removes the camera.
void setSoundCameraQuery(SoundCameraQuery query);
bool getSoundCameraView(SoundCameraView& view);
