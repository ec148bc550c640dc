#include "Foundation/Random.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

thread_local RandomGenerator threadGenerator;

// Set by the first seeding on any thread and never cleared.
std::atomic<bool> seeded{false};

std::atomic<bool> reseedCounterStarted{false};
std::atomic<uint32_t> reseedCounter{0};

// The clock (calendar seconds), or the number PIMLOX_RANDOM_SEED holds, so that tests of whole runs
// draw the same numbers every time. A value that is not a whole decimal number is ignored.
uint32_t clockSeed()
{
    if (const char* fixed = std::getenv("PIMLOX_RANDOM_SEED"); fixed != nullptr && fixed[0] != '\0') {
        uint32_t value = 0;
        const char* end = fixed + std::strlen(fixed);
        const auto [stop, error] = std::from_chars(fixed, end, value);
        if (error == std::errc() && stop == end) {
            return value;
        }
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
}

void seedThread(uint32_t seed)
{
    seeded.store(true);
    threadGenerator.seed(seed);
    threadGenerator.next();
}

RandomGenerator& generator()
{
    if (!seeded.load(std::memory_order_relaxed)) {
        seedThread(clockSeed());
    }
    return threadGenerator;
}

} // namespace

int32_t RandomGenerator::next()
{
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}

void seedRandom(uint32_t seed)
{
    seedThread(seed);
}

void reseedRandom()
{
    bool expected = false;
    if (reseedCounterStarted.compare_exchange_strong(expected, true)) {
        reseedCounter.store(clockSeed());
    }
    seedThread(reseedCounter.fetch_add(1) + 1);
}

uint32_t getRandomState()
{
    return threadGenerator.getState();
}

int32_t randomInt()
{
    return generator().next();
}

int32_t randomBelow(int32_t n)
{
    RandomGenerator& g = generator();
    // An empty range has no value to draw; its minimum is given so callers with an empty list
    // never divide by zero.
    if (n <= 0) {
        return 0;
    }
    return g.next() % n;
}

int32_t randomIntInclusive(int32_t min, int32_t max)
{
    RandomGenerator& g = generator();
    // The span is formed in 64 bits: max + 1 − min overflows 32 bits for wide ranges.
    const int64_t span = static_cast<int64_t>(max) - min + 1;
    if (span <= 0) {
        return min;
    }
    return static_cast<int32_t>(min + g.next() % span);
}

float randomFloat(float a, float b)
{
    RandomGenerator& g = generator();
    if (a > b) {
        std::swap(a, b);
    }
    const double r = g.next() / 32767.0;
    return static_cast<float>(a + (static_cast<double>(b) - a) * r);
}

float randomFloatRandomSign(float a, float b)
{
    const float value = randomFloat(a, b);
    return randomBelow(2) == 0 ? -value : value;
}

int32_t randomSign()
{
    return randomBelow(2) == 0 ? 1 : -1;
}

float randomAround(float value, float spread)
{
    return value + value * randomFloat(-spread, spread);
}
