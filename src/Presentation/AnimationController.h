#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PAnimation;
class PAnimationNetworkInstanceSimpleHierarchy;
class PAnimationSet;
class PDatabase;
class PNode;
} // namespace Ruviv

class AnimationData;
class AnimationSection;
class PAnimationTransitionController;

// The receiver of a character's frame callbacks; the objects of the client-side world implement it.
class IAnimationCallback
{
public:
    virtual ~IAnimationCallback() = default;
    virtual void onAnimationSound(std::string name) = 0;
    virtual void onAnimationVibration(float fadeIn, float full, float fadeOut, float smallMotor,
                                      float largeMotor) = 0;
    virtual void onAnimationCameraShake(std::string name, float strength, float duration,
                                        float deteriorationRate) = 0;
};

// The animation of one character model: its description's clips cut from the character's animation
// database, blended onto the model's nodes by a small engine network of three clip players under a
// transition blender. Animations start by name or by basic number with a 0.2-second cross-fade;
// every frame the rate, hold frame and looping go into the network and the callbacks of the frames
// played are reported to the listener. Without a model root or clips the controller is inactive and
// ignores every call. The first controller of a description name cuts the clips; later ones of the
// name share them and build only their network. Main thread only.
class AnimationController
{
public:
    // The network's blend time for a cross-fade.
    static constexpr float kBlendTime = 0.2f;

    // The first controller of a description name: clones the animation set of the database named
    // after the description into the model's database, cuts the clips and builds the network.
    AnimationController(Ruviv::PNode* modelRoot, const std::string& descriptionName, AnimationData* description);
    // A later controller of the name, with the first one's clips: builds only the network, over the
    // animation set that holds the clips (by default the one named after the description, which is the
    // first model's when several models share a description).
    AnimationController(Ruviv::PNode* modelRoot, const std::string& descriptionName,
                        AnimationData* description, const std::vector<Ruviv::PAnimation*>& clips,
                        Ruviv::PAnimationSet* clipSet = nullptr);
    // Tears the network down; the clips stay in their database.
    virtual ~AnimationController();
    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;

    // "Idle", "Walking", "JumpUp", "JumpDown", "Look" for 0 to 4, else "".
    static std::string getAnimationName(int32_t basicAnimation);

    std::vector<Ruviv::PAnimation*> getClips() const;
    // The animation set the first controller cloned and cut its clips from; null for a later one.
    Ruviv::PAnimationSet* getClipSet() const { return clipSet; }
    void setAnimationCallback(IAnimationCallback* listener) { this->listener = listener; }
    bool isActive() const { return modelRoot != nullptr && !clips.empty(); }

    void play(int32_t basicAnimation, float value);
    // Chooses the section by the value (which also sets the rate against the section's speed) and
    // cross-fades to its clip when blend is set. A name the description lacks keeps the current
    // animation.
    void startAnimation(const std::string& name, float value, bool blend);
    // Starts the animation and shows it frozen at that frame of its clip.
    void playByName(const std::string& name, float holdFrame);
    void update(float dt);

    PAnimationTransitionController* getTransition() const { return transition; }
    Ruviv::PAnimationNetworkInstanceSimpleHierarchy* getNetworkInstance() const { return networkInstance; }
    const AnimationSection* getCurrentSection() const { return currentSection; }
    uint32_t getCurrentClipIndex() const { return currentClipIndex; }
    float getRate() const { return rate; }

private:
    void buildNetwork(Ruviv::PDatabase* database, Ruviv::PAnimationSet* animationSet);
    void fireCallbacks(float from, float to);

    AnimationData* description;
    Ruviv::PNode* modelRoot;
    PAnimationTransitionController* transition = nullptr;
    std::vector<Ruviv::PAnimation*> clips;
    Ruviv::PAnimationSet* clipSet = nullptr;
    float rate = 1.0f;
    float holdFrame = -1.0f;
    bool loops = true;
    const AnimationSection* currentSection = nullptr;
    std::string currentName;
    uint32_t currentClipIndex = 0;
    IAnimationCallback* listener = nullptr;
    Ruviv::PAnimationNetworkInstanceSimpleHierarchy* networkInstance = nullptr;
};
