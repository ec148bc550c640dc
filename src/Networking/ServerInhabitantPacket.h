#pragma once

#include "Foundation/Vector2.h"
#include "Networking/ServerStatePacket.h"

#include <cstdint>

// The inhabitant's server state. After the header: size (quantised over 0..INHABITANT_MAX_SIZE), the
// mode byte, then by mode:
//   0 numbed    position, timer (quantised over 0..timerRange()), movement (the box velocity)
//   1 idle      position, timer, randomSeed
//   2 hopping   nothing
//   3 attracted position
// Any other mode carries nothing after its byte.
class ServerInhabitantPacket : public ServerStatePacket
{
public:
    // Mode 1. The first one constructed fixes the timer range from the constants.
    ServerInhabitantPacket();
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // The longest decision or cool-down time: the larger of (INHABITANT_COOLDOWN_TIME_VARIATION + 1) ×
    // INHABITANT_COOLDOWN_TIME and (INHABITANT_TIME_BETWEEN_DECISIONS_VARATION + 1) ×
    // INHABITANT_TIME_BETWEEN_DECISIONS, as they stood when it was first asked for.
    static float timerRange();

    void setNumbed(const Vector2& position, float timer, const Vector2& movement);
    void setIdle(const Vector2& position, float timer, uint32_t randomSeed);
    void setHopping();
    void setAttracted(const Vector2& position);

    uint8_t getMode() const { return mode; }
    const Vector2& getPosition() const { return position; }
    float getTimer() const { return timer; }
    uint32_t getRandomSeed() const { return randomSeed; }
    const Vector2& getMovement() const { return movement; }

    // The inhabitant's behaviour state.
    uint8_t mode = 1;
    Vector2 position;
    // Seconds left on the decision timer.
    float timer = 0.0f;
    // The seed of the inhabitant's next random decision.
    uint32_t randomSeed = 0;
    Vector2 movement;
    float size = 0.0f;
};
