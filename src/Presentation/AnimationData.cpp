/*
 * Reads a character's XML description into named animations, each a list of sections with their
 * frame callbacks, and answers lookups against them. The constructor does all the reading and
 * fills the map; the other methods leave it unchanged. getSection turns a name and a value into a
 * section, and getClipIndex turns that section into a position in the list that buildClips
 * returns. getClipIndex and buildClips walk the same map in the same order, which is what keeps
 * index and clip matched.
 */
#include "Presentation/AnimationData.h"

#include "Presentation/ContentManifest.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/XMLFile.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationSet.h"

namespace {

// A section never ends where it starts: the window would have no length.
constexpr float kMinimumSectionLength = 0.001f;

// Appends one callback of kind T per element named elementName of the cycle, reading its fields
// after its frame.
template <typename T, typename ReadFields>
void readCallbacks(XMLFile& file, TiXmlNode* cycle, const char* elementName, AnimationSection& section,
                   ReadFields readFields)
{
    // Goes back to the cycle, since reading an earlier kind of callback leaves the file standing
    // on the last element it visited.
    file.gotoNode(cycle);
    for (TiXmlNode* element : file.getChildElements(elementName)) {
        file.gotoNode(element);
        auto* callback = new T();
        callback->frame = file.getChildInt("Frame");
        readFields(*callback);
        section.callbacks.push_back(callback);
    }
}

AnimationSection* readSection(XMLFile& file, TiXmlNode* cycle, bool readThreshold, float& threshold)
{
    file.gotoNode(cycle);
    auto* section = new AnimationSection();
    section->start = file.getChildFloat("Start");
    section->end = file.getChildFloat("End");
    // A cycle from frame 30 to 30 becomes 30 to 30.001.
    if (section->end == section->start) {
        section->end = section->end + kMinimumSectionLength;
    }
    section->speed = file.hasChild("Speed") ? file.getChildFloat("Speed") : 0.0f;
    if (readThreshold) {
        threshold = file.getChildFloat("Threshold");
    }
    if (file.hasChild("Loops")) {
        section->loops = file.getChildBool("Loops");
    }
    readCallbacks<AnimationSound>(file, cycle, "Sound", *section,
                                  [&](AnimationSound& sound) { sound.name = file.getChildText("Name"); });
    readCallbacks<AnimationVibration>(file, cycle, "Vibration", *section, [&](AnimationVibration& vibration) {
        vibration.fadeInDuration = file.getChildFloat("FadeInDuration");
        vibration.fadeOutDuration = file.getChildFloat("FadeOutDuration");
        vibration.fullVibrateDuration = file.getChildFloat("FullVibrateDuration");
        vibration.smallMotorIntensity = file.getChildFloat("SMIntensity");
        vibration.largeMotorIntensity = file.getChildFloat("LMIntensity");
    });
    readCallbacks<AnimationCameraShake>(file, cycle, "CameraShake", *section, [&](AnimationCameraShake& shake) {
        shake.name = file.getChildText("Name");
        shake.strength = file.getChildFloat("Strength");
        shake.duration = file.getChildFloat("Duration");
        shake.deteriorationRate = file.getChildFloat("DeteriorationRate");
    });
    return section;
}

} // namespace

AnimationSection::~AnimationSection()
{
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
        delete *it;
    }
}

Animation::~Animation()
{
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        delete *it;
    }
}

AnimationData::AnimationData(const std::string& name)
{
    // The name becomes part of a file path, so a refused one returns before a file is opened,
    // leaving no animations and 0 frames per second.
    if (!isSafeContentName(name)) {
        Log::write("Animation description name refused: " + name);
        return;
    }
    XMLFile file(getAnimationDataPath(name));
    file.gotoChild("Animations");
    framesPerSecond = file.getChildFloat("FPS");
    // Written as a negation so that NaN, which fails the comparison, is turned away along with 0
    // and negative rates.
    if (!(framesPerSecond > 0.0f)) {
        // Frame numbers could not become seconds: every clip window would be empty or endless.
        Log::write("Animation description " + name + " has no frame rate above 0; no animations loaded");
        return;
    }
    for (TiXmlNode* element : file.getChildElements("Animation")) {
        file.gotoNode(element);
        auto* animation = new Animation();
        const std::string animationName = file.getChildText("Name");
        // The cycles are collected once, before the first pass, so readSection may move the file's
        // position inside the loop.
        for (TiXmlNode* cycle : file.getChildElements("Cycle")) {
            float threshold = 0.0f;
            // The first cycle has no threshold, which keeps thresholds one entry shorter than
            // sections: three cycles give two thresholds.
            const bool later = !animation->sections.empty();
            animation->sections.push_back(readSection(file, cycle, later, threshold));
            if (later) {
                animation->thresholds.push_back(threshold);
            }
        }
        // When a name occurs twice the last one wins: try_emplace leaves the existing entry alone,
        // so the earlier animation is deleted here and its pointer replaced.
        auto [it, inserted] = animations.try_emplace(animationName, animation);
        if (!inserted) {
            delete it->second;
            it->second = animation;
        }
    }
}

AnimationData::~AnimationData()
{
    for (auto& entry : animations) {
        delete entry.second;
    }
}

AnimationSection* AnimationData::getSection(const std::string& animationName, float value) const
{
    const auto it = animations.find(animationName);
    if (it == animations.end() || it->second->sections.empty()) {
        return nullptr;
    }
    const Animation& animation = *it->second;
    // With thresholds 2 and 5, a value of 1 gives section 0, 2 gives section 1 and 5 gives section
    // 2, since the comparison is strict. The first match wins, so the thresholds have to ascend
    // for every section to be reachable.
    for (size_t i = 0; i < animation.thresholds.size(); ++i) {
        if (value < animation.thresholds[i]) {
            return animation.sections[i];
        }
    }
    return animation.sections.back();
}

uint32_t AnimationData::getClipIndex(const AnimationSection* section, const std::string& animationName) const
{
    if (section == nullptr) {
        return 0;
    }
    uint32_t counter = 0;
    // The counter also runs over the sections of other names. If one animation with two sections
    // comes earlier in name order, the second section of this one gets 3.
    for (const auto& [name, animation] : animations) {
        for (const AnimationSection* candidate : animation->sections) {
            if (name == animationName && candidate->start == section->start && candidate->end == section->end &&
                candidate->speed == section->speed) {
                return counter;
            }
            ++counter;
        }
    }
    return 0;
}

std::vector<Ruviv::PAnimation*> AnimationData::buildClips(Ruviv::PAnimationSet* clonedSet,
                                                          Ruviv::PAnimationSet* sourceSet,
                                                          Ruviv::PAnimation* sourceAnimation,
                                                          Ruviv::PDatabase* database) const
{
    std::vector<Ruviv::PAnimation*> clips;
    for (const auto& entry : animations) {
        for (const AnimationSection* section : entry.second->sections) {
            // Each section needs its own copy, because trim cuts the clip itself. At 30 frames per
            // second, frames 60 to 90 become the window from 2 to 3 seconds. The rate cannot be 0
            // here: the constructor then keeps no animations and the loop has nothing to visit.
            Ruviv::PAnimation* clip = clonedSet->importAnimation(sourceAnimation, sourceSet, database);
            if (clip == nullptr) {
                // A short list would shift every later clip index: no clips, the controllers stay
                // inactive.
                return {};
            }
            (void)clip->trim(section->start / framesPerSecond, section->end / framesPerSecond);
            clips.push_back(clip);
        }
    }
    return clips;
}
