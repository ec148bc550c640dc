#pragma once

#include <string>

// A shake of the camera: its strength (amplitude in world units) holds for its duration, then falls
// by the deterioration rate per 0.016 s until it is 0.01 or less. Shakes with a name replace one
// another in the camera; unnamed ones accumulate.
class CameraShake
{
public:
    CameraShake(std::string name, float strength, float duration, float deteriorationRate);
    virtual ~CameraShake() = default;

    void update(float dt);
    bool isFinished() const { return strength <= 0.01f; }
    float getStrength() const { return strength; }
    std::string getName() const { return name; }

private:
    std::string name;
    float strength;
    // Seconds at full strength still left.
    float duration;
    float deteriorationRate;
};
