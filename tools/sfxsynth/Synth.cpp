/*
 * Mixes synthesised tones into a float buffer and packs the result as 16-bit WAV bytes. For each
 * sample, Track::add takes a raw value from oscillate, smooths it with a one-pole filter, scales
 * it by envelope and gain, and sums it into the buffer. Overlapping tones can add up to more than
 * 1, so normalise belongs after the last add and before the float encodeWav, which clips what is
 * still too large.
 */
#include "sfxsynth/Synth.h"

#include <algorithm>
#include <cmath>

namespace SfxSynth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small linear congruential generator, so the same description always gives the same bytes.
struct Noise
{
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, since the low bits of such a generator repeat after short
        // periods; dividing by 2^23 gives 0 up to 2, so the result lies in [-1, 1).
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

double oscillate(Wave wave, double phase, double progress, Noise& noise)
{
    const double turn = phase - std::floor(phase);
    switch (wave) {
    case Wave::Sine:
        return std::sin(2.0 * kPi * turn);
    case Wave::Triangle:
        // Turn 0 gives -1, 0.25 gives 0 and 0.5 gives the peak of 1.
        return 1.0 - 4.0 * std::fabs(turn - 0.5);
    case Wave::Square:
        return turn < 0.5 ? 0.7 : -0.7;
    case Wave::Noise:
        return noise.next();
    case Wave::Bell: {
        const double fade = std::exp(-6.0 * progress);
        return std::sin(2.0 * kPi * turn) + 0.35 * fade * std::sin(4.0 * kPi * phase) +
               0.12 * fade * std::sin(6.0 * kPi * phase);
    }
    case Wave::Pluck: {
        const double fade = std::exp(-10.0 * progress);
        return (1.0 - 4.0 * std::fabs(turn - 0.5)) * (0.6 + 0.4 * fade) + 0.25 * fade * std::sin(4.0 * kPi * phase);
    }
    }
    return 0.0;
}

double envelope(const Tone& tone, double t)
{
    if (t < tone.attack)
        return t / tone.attack;
    if (tone.sustained) {
        // A tone of 0.1 s releases over 0.02 s; from 0.25 s on the release stays at 0.05 s.
        const double release = std::min(0.05, tone.length * 0.2);
        const double left = tone.length - t;
        return left < release ? left / release : 1.0;
    }
    const double rest = (t - tone.attack) / std::max(1e-6, tone.length - tone.attack);
    const double fall = 1.0 - std::min(1.0, rest);
    return fall * fall;
}

} // namespace

double noteFrequency(double note)
{
    // Twelve notes halve or double the pitch: note 57 gives 220 Hz.
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Holds at least one sample, so the modulo in add never divides by zero.
Track::Track(int rate, double seconds, bool wrap)
    : rate(rate), wrap(wrap), samples(static_cast<size_t>(std::max(1.0, std::round(seconds * rate))), 0.0f)
{
}

void Track::add(const Tone& tone, uint32_t seed)
{
    Noise noise{seed * 2654435761u + 12345u};
    const size_t first = static_cast<size_t>(std::round(tone.start * rate));
    const size_t count = static_cast<size_t>(std::round(tone.length * rate));
    // The filter's share of each new sample: 800 Hz at rate 22050 gives about 0.2, while 1 passes
    // the wave unchanged.
    const double smoothing = tone.soften > 0.0 ? 1.0 - std::exp(-2.0 * kPi * tone.soften / rate) : 1.0;
    double phase = 0.0;
    double smoothed = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double progress = t / tone.length;
        // Exponential glide, so a fall sounds even across its octaves.
        const double frequency = tone.from * std::pow(tone.to / tone.from, progress);
        const double raw = oscillate(tone.wave, phase, progress, noise);
        smoothed += smoothing * (raw - smoothed);
        // Summing the phase step by step keeps the wave continuous while the frequency glides.
        phase += frequency / rate;
        size_t at = first + i;
        if (at >= samples.size()) {
            if (!wrap)
                break;
            at %= samples.size();
        }
        samples[at] += static_cast<float>(smoothed * envelope(tone, t) * tone.gain);
    }
}

void Track::normalise(double peak)
{
    float largest = 0.0f;
    for (float s : samples)
        largest = std::max(largest, std::fabs(s));
    // Silence has no largest value to divide by.
    if (largest <= 0.0f)
        return;
    const float scale = static_cast<float>(peak / largest);
    for (float& s : samples)
        s *= scale;
}

std::vector<uint8_t> encodeWav(const std::vector<int16_t>& samples, int rate, int channels)
{
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(text[i]));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    const uint32_t frameBytes = 2u * static_cast<uint32_t>(channels);
    tag("RIFF");
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of the data
    // chunk's header, then the samples.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1); // PCM
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate) * frameBytes);
    put16(static_cast<uint16_t>(frameBytes));
    put16(16);
    tag("data");
    put32(dataBytes);
    for (int16_t s : samples)
        put16(static_cast<uint16_t>(s));
    return bytes;
}

std::vector<uint8_t> encodeWav(const std::vector<float>& samples, int rate)
{
    std::vector<int16_t> pcm(samples.size());
    // Clipping comes before the cast, which could not hold larger values; -1 becomes -32767.
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return encodeWav(pcm, rate, 1);
}

} // namespace SfxSynth
