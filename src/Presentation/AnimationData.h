#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ruviv {
class PAnimation;
class PAnimationSet;
class PDatabase;
} // namespace Ruviv

// One frame callback of a section: the frame of the whole timeline at which it fires and its kind
// (0 sound, 1 vibration, 2 camera shake; a bare callback carries 3 and never fires).
class AnimationCallback
{
public:
    static constexpr int32_t kSound = 0;
    static constexpr int32_t kVibration = 1;
    static constexpr int32_t kCameraShake = 2;
    static constexpr int32_t kNone = 3;

    AnimationCallback() = default;
    virtual ~AnimationCallback() = default;
    AnimationCallback(const AnimationCallback&) = delete;
    AnimationCallback& operator=(const AnimationCallback&) = delete;

    int32_t frame = 0;
    int32_t kind = kNone;

protected:
    explicit AnimationCallback(int32_t kind) : kind(kind) {}
};

class AnimationSound final : public AnimationCallback
{
public:
    AnimationSound() : AnimationCallback(kSound) {}
    // Handed to the listener.
    std::string name;
};

class AnimationVibration final : public AnimationCallback
{
public:
    AnimationVibration() : AnimationCallback(kVibration) {}
    float fadeInDuration = 0.0f;
    float fullVibrateDuration = 0.0f;
    float fadeOutDuration = 0.0f;
    float smallMotorIntensity = 0.0f;
    float largeMotorIntensity = 0.0f;
};

class AnimationCameraShake final : public AnimationCallback
{
public:
    AnimationCameraShake() : AnimationCallback(kCameraShake) {}
    std::string name;
    float strength = 0.0f;
    float duration = 0.0f;
    float deteriorationRate = 0.0f;
};

// A piece of the timeline, in frames: one "Cycle" of the description.
class AnimationSection
{
public:
    AnimationSection() = default;
    // Deletes the callbacks, last first.
    virtual ~AnimationSection();
    AnimationSection(const AnimationSection&) = delete;
    AnimationSection& operator=(const AnimationSection&) = delete;

    float start = 0.0f;
    float end = 0.0f;
    // The value at which the section plays at rate 1; 0: always rate 1.
    float speed = 0.0f;
    bool loops = true;
    // All sounds, then all vibrations, then all camera shakes, each group in document order; owned.
    std::vector<AnimationCallback*> callbacks;
};

// One named animation: its sections in document order, and the threshold of each section after the
// first (entry i belongs to section i + 1).
class Animation
{
public:
    Animation() = default;
    // Deletes the sections, last first.
    virtual ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    std::vector<AnimationSection*> sections;
    std::vector<float> thresholds;
};

// A character's animation description, "content/animations/<name>.xml": its one long timeline cut into
// named animations. The clip list is every section flattened, the animations in name order and each
// animation's sections in document order; a section's clip index is its place in that list. Reading
// reports nothing: a missing required element leaves the neutral values of the document's sticky
// failure in the records, and a missing file gives no animations and 0 frames per second. A
// description whose frame rate is not above 0 keeps no animations (logged), so the controllers of its
// character stay inactive. Main thread only.
class AnimationData
{
public:
    explicit AnimationData(const std::string& name);
    // Deletes every animation.
    virtual ~AnimationData();
    AnimationData(const AnimationData&) = delete;
    AnimationData& operator=(const AnimationData&) = delete;

    float getFramesPerSecond() const { return framesPerSecond; }
    const std::map<std::string, Animation*>& getAnimations() const { return animations; }

    // The section of the animation that the value selects: the first whose threshold lies above the
    // value, else the last (also for NaN). Null for a name the description lacks or an animation
    // without sections.
    AnimationSection* getSection(const std::string& animationName, float value) const;
    // The clip-list position of the first section of that animation agreeing with the given one in
    // start, end and speed; 0 when none does.
    uint32_t getClipIndex(const AnimationSection* section, const std::string& animationName) const;
    // One clip per clip-list entry, in order: a deep copy of the source animation (of the source set)
    // made in the database, added to the cloned set and cut to the section's window in seconds, so
    // its own time runs from 0 to the window's length. The clips belong to the database.
    std::vector<Ruviv::PAnimation*> buildClips(Ruviv::PAnimationSet* clonedSet, Ruviv::PAnimationSet* sourceSet,
                                               Ruviv::PAnimation* sourceAnimation,
                                               Ruviv::PDatabase* database) const;

private:
    float framesPerSecond = 0.0f;
    std::map<std::string, Animation*> animations;
};
