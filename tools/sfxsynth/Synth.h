#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SfxSynth {

// Waveforms of a tone. Bell: a sine with a decaying octave and twelfth above it; pluck: a triangle
// whose upper partials fade faster than its body; noise: a deterministic soft noise.
enum class Wave { Sine, Triangle, Square, Noise, Bell, Pluck };

// One synthesised tone: a pitch that glides from `from` to `to` Hz, shaped by a linear attack and a
// soft decay to silence at its end (or held flat until a short release when sustained).
struct Tone
{
    Wave wave = Wave::Sine;
    double start = 0.0;
    double length = 0.1;
    double from = 440.0;
    double to = 440.0;
    double attack = 0.005;
    double gain = 0.5;
    // Cut-off of a one-pole low-pass over the tone in Hz (0: none); softens noise and squares.
    double soften = 0.0;
    bool sustained = false;
};

// A mono buffer of float samples at a fixed rate. Tones are added into it; with wrap set a tone
// running past the end continues at the start, so a loop has no seam.
class Track
{
public:
    Track(int rate, double seconds, bool wrap);

    void add(const Tone& tone, uint32_t seed);
    // Scales so the largest magnitude is peak (nothing for silence).
    void normalise(double peak);
    const std::vector<float>& getSamples() const { return samples; }
    int getRate() const { return rate; }

private:
    int rate;
    bool wrap;
    std::vector<float> samples;
};

// The frequency of a MIDI note number (69 = 440 Hz).
double noteFrequency(double note);

// A RIFF WAVE file of 16-bit PCM holding the samples (channels interleaved).
std::vector<uint8_t> encodeWav(const std::vector<int16_t>& samples, int rate, int channels);
// The same of mono float samples, clipped to [-1, 1].
std::vector<uint8_t> encodeWav(const std::vector<float>& samples, int rate);

} // namespace SfxSynth
