#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// A sample converted to the output's rate: float frames of one channel (heard on both sides) or two
// (interleaved left, right).
struct MixSample
{
    std::string name;
    int channels = 2;
    std::vector<float> frames;
    size_t getFrameCount() const { return frames.size() / static_cast<size_t>(channels); }
};

// A source of frames that a program feeds (a stream): read fills up to frameCount interleaved
// stereo frames and returns how many it wrote; fewer than asked ends the voice.
class MixFeed
{
public:
    virtual ~MixFeed() = default;
    virtual size_t read(float* frames, size_t frameCount) = 0;
};

// Sums up to a fixed number of voices into interleaved stereo float output. A voice plays a sample
// once or looping, or a feed, with a gain per side; gain changes glide over kGlideFrames so they do
// not click, a voice started with its gains takes them at once. After the sum an optional echo (the
// reverb) is added and the output is held within [-1, 1]. Not locked: its owner serialises calls.
class Mixer
{
public:
    static constexpr int kGlideFrames = 64;

    explicit Mixer(int voiceCount);

    int getVoiceCount() const { return static_cast<int>(voices.size()); }
    // The first voice that plays nothing, or -1.
    int findFreeVoice() const;
    int countActiveVoices() const;
    bool isActive(int voice) const { return voices[voice].active; }
    // Counts the starts of the voice: a handle remembers it to notice that the voice moved on.
    uint32_t getGeneration(int voice) const { return voices[voice].generation; }
    // The sample the voice plays, or null (a feed or nothing).
    const MixSample* getSample(int voice) const { return voices[voice].sample.get(); }
    MixFeed* getFeed(int voice) const { return voices[voice].feed; }

    void startSample(int voice, std::shared_ptr<const MixSample> sample, bool loop, float left, float right);
    // The feed must outlive the voice (until stop or the feed's end).
    void startFeed(int voice, MixFeed* feed, float left, float right);
    void setGains(int voice, float left, float right);
    // Lowers the voice to silence over frameCount frames, then ends it.
    void fadeOut(int voice, int frameCount);
    void stop(int voice);

    // Echo after the sum: delay in frames (0: off), feedback and wet share.
    void setEcho(int delayFrames, float feedback, float wet);

    // Writes frameCount frames (2 * frameCount floats), replacing what out held.
    void mix(float* out, size_t frameCount);

private:
    struct Voice
    {
        std::shared_ptr<const MixSample> sample;
        MixFeed* feed = nullptr;
        size_t position = 0;
        bool loop = false;
        bool active = false;
        uint32_t generation = 0;
        float gain[2] = {1.0f, 1.0f};
        float target[2] = {1.0f, 1.0f};
        int glideLeft = 0;
        // Frames of fade left and the fade's length; 0 when not fading.
        int fadeLeft = 0;
        int fadeLength = 0;
    };

    void mixVoice(Voice& voice, float* out, size_t frameCount);
    size_t readFrames(Voice& voice, float* frames, size_t frameCount);
    void applyEcho(float* out, size_t frameCount);

    std::vector<Voice> voices;
    std::vector<float> scratch;
    std::vector<float> echoLine;
    size_t echoPosition = 0;
    float echoFeedback = 0.0f;
    float echoWet = 0.0f;
};

} // namespace Platform
