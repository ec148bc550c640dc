#pragma once

#include <cstdint>

// The game's random numbers: a 15-bit linear congruential generator with the classic runtime
// constants, so that both machines of an online game draw the same numbers after the same seed.
// Each thread has its own generator state, 1 until that thread seeds it; the free functions below
// use the calling thread's state.

// Largest value a draw gives; every draw is an integer from 0 to kRandomMax.
constexpr int32_t kRandomMax = 32767;

// One generator state: state ← state × 214013 + 2531011 (modulo 2^32), draw ← bits 16-30 of the
// new state. A plain value; owned by one thread at a time.
class RandomGenerator
{
public:
    explicit RandomGenerator(uint32_t seed = 1) : state(seed) {}

    void seed(uint32_t seed) { state = seed; }
    // The next draw, 0 to kRandomMax.
    int32_t next();
    uint32_t getState() const { return state; }

private:
    uint32_t state;
};

// Marks the generator as seeded, seeds the calling thread's generator and discards one draw. The
// main thread does all seeding: draws on other threads follow the sequence of seed 1.
void seedRandom(uint32_t seed);
// Seeds the calling thread's generator from a process-wide counter that starts from the clock and
// grows by one on every call, and discards one draw: draws after a shared seed move away from it.
void reseedRandom();

// Every function below first seeds the calling thread's generator from the clock (calendar seconds)
// when no thread has seeded yet. Wherever the clock gives a seed here, a whole number in the
// environment variable PIMLOX_RANDOM_SEED takes its place (tests of whole runs).

// The calling thread's generator state as it stands (it seeds nothing).
uint32_t getRandomState();

// The next draw, 0 to kRandomMax.
int32_t randomInt();
// A draw modulo n (0 to n − 1); 0 without a draw when n ≤ 0.
int32_t randomBelow(int32_t n);
// min + a draw modulo (max + 1 − min), within min..max; min without a draw when max < min.
int32_t randomIntInclusive(int32_t min, int32_t max);
// a + (b − a) · draw / 32767 in double, rounded to float; a and b are swapped first when a > b, and
// both can be returned.
float randomFloat(float a, float b);
// randomFloat(a, b), negated when a further randomBelow(2) gives 0.
float randomFloatRandomSign(float a, float b);
// 1 when randomBelow(2) gives 0, else −1.
int32_t randomSign();
// value + value · randomFloat(−spread, spread): value scaled by a factor from 1 − spread to
// 1 + spread.
float randomAround(float value, float spread);
