#include "Networking/ByteEncoding.h"

#include <cmath>

uint8_t quantizeToByte(float value, float min, float max)
{
    float t = max == min ? 0.0f : (value - min) / (max - min);
    // Clamped before scaling: an unclamped step count would wrap modulo 256 and a value just past max
    // would read back near min. The negated test also sends NaN to 0.
    if (!(t > 0.0f)) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    // x is 0..254 here, so its fractional part is x minus its floor.
    const float x = t * 254.0f;
    float steps = std::floor(x);
    if (x - steps >= 0.5f) {
        steps += 1.0f;
    }
    return uint8_t(steps);
}

float dequantizeFromByte(uint8_t byte, float min, float max)
{
    float t = float(byte) / 254.0f;
    if (t > 1.0f) {
        t = 1.0f;
    }
    return min + (max - min) * t;
}

uint8_t packBools(bool b0, bool b1, bool b2, bool b3, bool b4, bool b5, bool b6, bool b7)
{
    return uint8_t(b0 | (b1 << 1) | (b2 << 2) | (b3 << 3) | (b4 << 4) | (b5 << 5) | (b6 << 6) | (b7 << 7));
}
