/*
 * Sums voices into interleaved stereo float output. mix clears the buffer, has mixVoice add each
 * active voice in chunks that readFrames takes from a sample or a feed, then applies the echo and
 * clamps. The other calls only change state that the next mix picks up. Voices share one scratch
 * buffer, so calls must not overlap, and voice numbers must lie between 0 and getVoiceCount() - 1.
 */
#include "sound/Mixer.h"

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

// Frames a voice reads from its source at a time.
constexpr size_t kChunkFrames = 256;

} // namespace

Mixer::Mixer(int voiceCount) : voices(static_cast<size_t>(std::max(voiceCount, 0))), scratch(kChunkFrames * 2) {}

int Mixer::findFreeVoice() const
{
    for (size_t i = 0; i < voices.size(); ++i) {
        if (!voices[i].active)
            return static_cast<int>(i);
    }
    return -1;
}

int Mixer::countActiveVoices() const
{
    return static_cast<int>(std::count_if(voices.begin(), voices.end(), [](const Voice& v) { return v.active; }));
}

void Mixer::startSample(int voice, std::shared_ptr<const MixSample> sample, bool loop, float left, float right)
{
    Voice& v = voices[voice];
    // The new Voice is built before the assignment, so the old generation is still readable here.
    // Everything else resets, including a leftover glide or fade.
    v = Voice{std::move(sample), nullptr, 0, loop, true, v.generation + 1, {left, right}, {left, right}};
}

void Mixer::startFeed(int voice, MixFeed* feed, float left, float right)
{
    Voice& v = voices[voice];
    v = Voice{nullptr, feed, 0, false, true, v.generation + 1, {left, right}, {left, right}};
}

void Mixer::setGains(int voice, float left, float right)
{
    Voice& v = voices[voice];
    // An unchanged target must not restart a running glide, or repeated calls would keep
    // stretching it.
    if (v.target[0] == left && v.target[1] == right)
        return;
    v.target[0] = left;
    v.target[1] = right;
    v.glideLeft = kGlideFrames;
}

void Mixer::fadeOut(int voice, int frameCount)
{
    Voice& v = voices[voice];
    if (!v.active)
        return;
    // fadeLength 0 means not fading, so an empty fade has to stop the voice here.
    if (frameCount <= 0) {
        stop(voice);
        return;
    }
    // A fade already running keeps its end when it is the earlier one.
    if (v.fadeLength == 0 || frameCount < v.fadeLeft) {
        v.fadeLength = frameCount;
        v.fadeLeft = frameCount;
    }
}

void Mixer::stop(int voice)
{
    Voice& v = voices[voice];
    // The generation stays, so the next start still counts up from it.
    v.active = false;
    v.sample.reset();
    v.feed = nullptr;
    v.fadeLeft = 0;
    v.fadeLength = 0;
}

void Mixer::setEcho(int delayFrames, float feedback, float wet)
{
    // Two floats per frame; refilling with zeros also drops the old echo tail.
    echoLine.assign(static_cast<size_t>(std::max(delayFrames, 0)) * 2, 0.0f);
    echoPosition = 0;
    echoFeedback = feedback;
    echoWet = wet;
}

size_t Mixer::readFrames(Voice& voice, float* frames, size_t frameCount)
{
    if (voice.feed != nullptr)
        return voice.feed->read(frames, frameCount);
    const MixSample& sample = *voice.sample;
    const size_t total = sample.getFrameCount();
    size_t written = 0;
    // Without the total check an empty looping sample would spin here forever.
    while (written < frameCount && total > 0) {
        if (voice.position >= total) {
            if (!voice.loop)
                break;
            voice.position = 0;
        }
        // Copies up to the sample's end, then wraps: a looping 100-frame sample at position 90,
        // asked for 256, copies 10, 100, 100 and 46.
        const size_t count = std::min(frameCount - written, total - voice.position);
        if (sample.channels == 1) {
            const float* source = sample.frames.data() + voice.position;
            for (size_t i = 0; i < count; ++i) {
                frames[(written + i) * 2] = source[i];
                frames[(written + i) * 2 + 1] = source[i];
            }
        } else {
            std::memcpy(frames + written * 2, sample.frames.data() + voice.position * 2, count * 2 * sizeof(float));
        }
        voice.position += count;
        written += count;
    }
    return written;
}

void Mixer::mixVoice(Voice& voice, float* out, size_t frameCount)
{
    // stop takes an index, so voice must be an element of voices.
    const int index = static_cast<int>(&voice - voices.data());
    size_t done = 0;
    while (done < frameCount && voice.active) {
        const size_t want = std::min(kChunkFrames, frameCount - done);
        const size_t got = std::min(readFrames(voice, scratch.data(), want), want);
        float* target = out + done * 2;
        if (voice.glideLeft == 0 && voice.fadeLength == 0) {
            // Steady gains: the common case, a plain multiply-add the compiler vectorises.
            const float left = voice.gain[0];
            const float right = voice.gain[1];
            for (size_t i = 0; i < got; ++i) {
                target[i * 2] += scratch[i * 2] * left;
                target[i * 2 + 1] += scratch[i * 2 + 1] * right;
            }
            done += got;
            if (got < want)
                stop(index);
            continue;
        }
        for (size_t i = 0; i < got; ++i) {
            if (voice.glideLeft > 0) {
                // Dividing the remaining distance by the frames left gives equal steps and reaches
                // the target on the last one.
                for (int side = 0; side < 2; ++side)
                    voice.gain[side] += (voice.target[side] - voice.gain[side]) / static_cast<float>(voice.glideLeft);
                --voice.glideLeft;
            }
            float fade = 1.0f;
            if (voice.fadeLength > 0) {
                fade = static_cast<float>(voice.fadeLeft) / static_cast<float>(voice.fadeLength);
                // The last fade frame is not mixed: a length of 4 plays at 1, 0.75 and 0.5, then
                // stops.
                if (--voice.fadeLeft <= 0) {
                    stop(index);
                    return;
                }
            }
            target[i * 2] += scratch[i * 2] * voice.gain[0] * fade;
            target[i * 2 + 1] += scratch[i * 2 + 1] * voice.gain[1] * fade;
        }
        done += got;
        if (got < want)
            stop(index);
    }
}

void Mixer::applyEcho(float* out, size_t frameCount)
{
    if (echoLine.empty() || echoWet <= 0.0f)
        return;
    for (size_t i = 0; i < frameCount * 2; ++i) {
        const float delayed = echoLine[echoPosition];
        // Stores the sum before the wet share is added. With feedback 0.5 and wet 0.4, a single
        // 1.0 returns as 0.4, then 0.2.
        echoLine[echoPosition] = out[i] + delayed * echoFeedback;
        out[i] += delayed * echoWet;
        if (++echoPosition == echoLine.size())
            echoPosition = 0;
    }
}

void Mixer::mix(float* out, size_t frameCount)
{
    std::fill(out, out + frameCount * 2, 0.0f);
    for (Voice& voice : voices) {
        if (voice.active)
            mixVoice(voice, out, frameCount);
    }
    // Runs even with no active voice, so echoes ring out; clamping comes last because the echo can
    // raise the sum.
    applyEcho(out, frameCount);
    for (size_t i = 0; i < frameCount * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

} // namespace Platform
