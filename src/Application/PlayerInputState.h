#pragma once

#include <cstdint>

// One player slot's input for one game tick: move and trail axes and button flags gathered from
// the slot's devices. A plain value.
struct PlayerInputState
{
    // Slot the record belongs to (0, 1, 2); kNoPlayer for none.
    static constexpr int32_t kNoPlayer = 4;

    int32_t player = kNoPlayer;
    // -1 up, +1 down.
    float moveY = 0.0f;
    // -1 left, +1 right.
    float moveX = 0.0f;
    // Trail steering; unbounded.
    float trailX = 0.0f;
    float trailY = 0.0f;
    // Button flags, each 0 or 1.
    uint8_t dpadUp = 0;
    uint8_t dpadDown = 0;
    uint8_t dpadLeft = 0;
    uint8_t dpadRight = 0;
    // Jump requests where the level's region value is 0 (down) and 1 (up).
    uint8_t jumpDown = 0;
    uint8_t jumpUp = 0;
    uint8_t pause = 0;
    uint8_t confirm = 0;
    uint8_t back = 0;
    uint8_t select = 0;

    // Adds the other record's axes (move axes then clamped to -1..1, trails not) and ORs its
    // buttons; player stays.
    void merge(const PlayerInputState& other);
    // All four axes 0 and no jump, pause, confirm, back or select (the d-pad is not looked at).
    bool isIdle() const;
    // Clears the axes and jump, pause, confirm and select; player, the d-pad and back stay.
    void neutralize();
    // Any axis off 0 or any of the ten buttons set.
    bool isTouched() const;
};
