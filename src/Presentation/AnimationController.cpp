/*
 * Loads the animations of one model, builds the network of controllers that plays them, and drives
 * it frame by frame. One constructor clones an animation set from its own database into the
 * model's, the other takes clips that already exist; both end in buildNetwork. After that play or
 * playByName chooses a section of the description through startAnimation, and update hands its
 * rate, hold and looping to the transition, advances it and fires the callbacks of the frames just
 * played. Database objects are built and torn down under an exclusive lock of the model's
 * database.
 */
#include "Presentation/AnimationController.h"

#include "Presentation/AnimationData.h"
#include "Presentation/ContentManifest.h"
#include "Presentation/PAnimationTransitionController.h"

#include "Foundation/AnimationNetworkTeardown.h"
#include "Foundation/BinaryFile.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Log.h"
#include "Foundation/NodeClones.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "framework/FWApplication.h"
#include "framework/PLinkResolutionWait.h"
#include "scene/PNode.h"

#include <array>
#include <cmath>
#include <mutex>
#include <set>

namespace {

constexpr uint32_t kInputCount = 3;
// A negative frame marks "not held", so frame 0 can still be held. The value is only ever assigned
// and compared, never computed, which makes the exact float comparison in update reliable.
constexpr float kNotHeld = -1.0f;

// The position in this array is the number that play takes, so reordering it changes which
// animation callers start: play(2, v) asks for "JumpUp". The texts are looked up in the
// description and must match its names.
const std::array<const char*, 5> kBasicAnimationNames = {"Idle", "Walking", "JumpUp", "JumpDown", "Look"};

// Creates an object of class T in the database under a name made unique from the base name.
template <typename T> T* create(Ruviv::PDatabase* database, const char* baseName)
{
    const Ruviv::PUniqueName name(database, "%s", baseName);
    T* object = nullptr;
    // Having no unique name and a refused creation both end in null, which buildNetwork tests
    // before it links the object.
    if (name.c_str() == nullptr || database->createObject(name.c_str(), object) != Ruviv::PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    return object;
}

// The first animation set of the database in its own order, or null.
Ruviv::PAnimationSet* firstAnimationSet(Ruviv::PDatabase* database)
{
    Ruviv::PDatabaseListableIterator<Ruviv::PAnimationSet> it(database);
    return it.isValid() ? it.getCurrent() : nullptr;
}

// Both constructors use this name: the first gives it to the cloned set, the second finds the set
// by it when none is passed in. The two must stay in step.
std::string setName(const std::string& descriptionName)
{
    return "animation " + descriptionName;
}

// A frame bound truncated towards zero; values past the 32-bit range (a damaged description) saturate.
int32_t toFrame(float value)
{
    // The largest float below 2^31. Anything under it fits the cast, while casting a float of 2^31
    // or more to int32_t would be undefined behaviour.
    constexpr float kLimit = 2147483520.0f;
    // Written as a negated comparison so that NaN lands here too, since each ordered comparison
    // with NaN is false. NaN gives frame 0, a hugely negative value the lower limit.
    if (!(value > -kLimit)) {
        return std::isnan(value) ? 0 : -2147483647;
    }
    return value < kLimit ? static_cast<int32_t>(value) : 2147483647;
}

// Says once for each animation database that it is missing or holds no animation: the models it
// would move stand still.
void reportUnloadableAnimations(const std::string& path)
{
    static std::mutex guard;
    static std::set<std::string> reported;
    // The set is shared by all controllers, so the lock is held from the lookup to the log line.
    // insert reports true only for a path not seen before.
    const std::lock_guard<std::mutex> hold(guard);
    if (reported.insert(path).second) {
        Log::write("AnimationController: the animations " + path +
                   (BinaryFile::exists(path, std::string()) ? " are damaged: no animation in them loads"
                                                            : " are missing") +
                   "; the models they move stand still");
    }
}

} // namespace

// Each early return leaves clips empty, and the destructor then has nothing to tear down.
AnimationController::AnimationController(Ruviv::PNode* modelRoot, const std::string& descriptionName,
                                         AnimationData* description)
    : description(description), modelRoot(modelRoot)
{
    if (modelRoot == nullptr || description == nullptr || !isSafeContentName(descriptionName)) {
        return;
    }
    Ruviv::PDatabase* modelDatabase = modelRoot->getDatabase();
    uint32_t animationId = 0;
    const std::string path = getModelPath(descriptionName, ".ruvv");
    // An id of 0 counts as a failure even when the call itself reports no error.
    if (Ruviv::PDatabaseRegistry::findDatabase(animationId, path.c_str(), modelDatabase, true) !=
            Ruviv::PE_RESULT_NO_ERROR ||
        animationId == 0) {
        reportUnloadableAnimations(path);
        return;
    }
    (void)Ruviv::Extra::waitForLinkResolution(nullptr, false, nullptr);
    // The source is only read, so a shared lock is enough; the model's database gains objects and
    // is locked exclusively further down.
    Ruviv::PDatabase* animationDatabase = lockDatabase(animationId, kDatabaseShared);
    if (animationDatabase == nullptr) {
        return;
    }
    Ruviv::PAnimationSet* sourceSet = firstAnimationSet(animationDatabase);
    Ruviv::PAnimation* sourceAnimation = sourceSet != nullptr ? sourceSet->getAnimation(0) : nullptr;
    if (sourceAnimation == nullptr) {
        reportUnloadableAnimations(path);
    }
    if (sourceAnimation != nullptr) {
        lockDatabase(modelDatabase->getId(), kDatabaseExclusive);
        PDatabaseDeepClone cloner(animationDatabase, modelDatabase);
        Ruviv::PObject* copy = nullptr;
        Ruviv::PAnimationSet* clonedSet = nullptr;
        // Links between the cloned objects are resolved only after the whole set is copied. If
        // either step fails clonedSet stays null, and the model gets neither clips nor a network.
        if (sourceSet->cloneWithHandler(modelDatabase, cloner, copy) == Ruviv::PE_RESULT_NO_ERROR &&
            cloner.resolveLinks() == Ruviv::PE_RESULT_NO_ERROR) {
            clonedSet = Ruviv::linkCast<Ruviv::PAnimationSet>(copy);
        }
        if (clonedSet != nullptr) {
            // A name already taken leaves the copy under its unique name.
            (void)clonedSet->rename(setName(descriptionName).c_str());
            // The clips must be there before buildNetwork, which returns at once on an empty list
            // and takes its starting clip from the front.
            clips = description->buildClips(clonedSet, sourceSet, sourceAnimation, modelDatabase);
            clipSet = clonedSet;
            buildNetwork(modelDatabase, clonedSet);
        }
        unlockDatabase(modelDatabase->getId());
    }
    // From here on the controller plays the copies in the model's database, so the source database
    // can be let go.
    unlockDatabase(animationId);
    releaseDatabase(animationId);
}

// Loads nothing: the clips, in the form getClips returns them, are used as they are. The first one
// must not be null, because the network reads its time range and starts with it.
AnimationController::AnimationController(Ruviv::PNode* modelRoot, const std::string& descriptionName,
                                         AnimationData* description,
                                         const std::vector<Ruviv::PAnimation*>& clips,
                                         Ruviv::PAnimationSet* clipSet)
    : description(description), modelRoot(modelRoot)
{
    if (modelRoot == nullptr || description == nullptr || clips.empty() || clips.front() == nullptr) {
        return;
    }
    Ruviv::PDatabase* modelDatabase = modelRoot->getDatabase();
    // The parameter hides the member of the same name, hence this->. buildNetwork reads the
    // member, so it is filled first.
    this->clips = clips;
    if (clipSet == nullptr) {
        clipSet = Ruviv::linkCast<Ruviv::PAnimationSet>(
            clips.front()->getDatabase()->findObject(setName(descriptionName).c_str()));
    }
    lockDatabase(modelDatabase->getId(), kDatabaseExclusive);
    buildNetwork(modelDatabase, clipSet);
    unlockDatabase(modelDatabase->getId());
}

// Needs the model's node to be alive still, since the database to lock is found through it.
// Without a network instance nothing is touched.
AnimationController::~AnimationController()
{
    if (!clips.empty() && networkInstance != nullptr) {
        const uint32_t id = modelRoot->getDatabase()->getId();
        lockDatabase(id, kDatabaseExclusive);
        // The transition stays in the database beyond the network: its links to the players the
        // teardown deletes go first, or releasing the database's links later reads freed players.
        if (transition != nullptr) {
            (void)transition->setInputCount(0);
        }
        destroyAnimationNetwork(networkInstance);
        unlockDatabase(id);
    }
}

// The caller holds the model's database exclusively. Three players, each timed by a clock through
// an interval window, feed the transition; the transition feeds a target blender, and the network
// instance binds that to the model's nodes.
void AnimationController::buildNetwork(Ruviv::PDatabase* database, Ruviv::PAnimationSet* animationSet)
{
    if (modelRoot == nullptr || clips.empty()) {
        return;
    }
    Ruviv::PLinkHandler& links = Ruviv::getDefaultLinkHandler();
    auto* root = create<Ruviv::PTimeScaleOffsetController>(database, "timeScaleOffsetController");
    float start = 0.0f;
    float end = 0.0f;
    (void)clips.front()->getTimeRange(start, end);
    std::array<Ruviv::PAnimationController*, kInputCount> players{};
    for (Ruviv::PAnimationController*& player : players) {
        auto* clock = create<Ruviv::PTimeScaleOffsetController>(database, "timeScaleOffsetController");
        auto* window = create<Ruviv::PTimeIntervalController>(database, "timeIntervalController");
        player = create<Ruviv::PAnimationController>(database, "animationController");
        if (clock == nullptr || window == nullptr || player == nullptr) {
            continue;
        }
        // The window covers exactly the clip's own range: a clip from 0.5 s to 2.0 s gets base 0.5
        // and range 1.5.
        window->setLocalBase(start);
        window->setLocalRange(end - start);
        (void)window->setParent(clock, links);
        window->setStartTime(0.0f);
        (void)player->setAnimationSet(animationSet, links);
        (void)player->setTimeController(window, links);
        (void)player->setAnimation(clips.front(), links);
        // With a scale of 0 the passing of time alone does not move the player; update passes its
        // dt to the transition instead.
        clock->setScale(0.0f);
    }
    transition = create<PAnimationTransitionController>(database, "transitionController");
    if (transition == nullptr) {
        return;
    }
    (void)transition->setAnimationSet(animationSet, links);
    (void)transition->setInputCount(kInputCount);
    (void)transition->setTimeController(root);
    // Input 0 starts with the full weight and the others with none, so the model begins on the
    // first clip alone. Each input also gets its own settings entry.
    for (uint32_t i = 0; i < kInputCount; ++i) {
        (void)transition->setBlenderInput(i, players[i], links);
        (void)transition->setWeight(i, i == 0 ? 1.0f : 0.0f);
        transition->addInputSettings(rate, kNotHeld, true);
    }
    const Ruviv::PUniqueName blenderName(database, "TargetBlender_%d", 0);
    const Ruviv::PUniqueName instanceName(database, "NetworkInstanced_%d", 0);
    Ruviv::PAnimationTargetBlenderController* targetBlender = nullptr;
    if (blenderName.c_str() == nullptr ||
        database->createObject(blenderName.c_str(), targetBlender) != Ruviv::PE_RESULT_NO_ERROR) {
        return;
    }
    (void)targetBlender->setAnimationSet(animationSet, links);
    (void)targetBlender->setDataSource(transition, links);
    if (instanceName.c_str() == nullptr ||
        database->createObject(instanceName.c_str(), networkInstance) != Ruviv::PE_RESULT_NO_ERROR) {
        // The destructor tests this pointer to decide whether there is a network to destroy.
        networkInstance = nullptr;
        return;
    }
    (void)networkInstance->bind(targetBlender, modelRoot);
    // The application's frame sizes the shared evaluation scratch for the new instance.
    Ruviv::FWApplication::markRenderBuffersDirty();
}

// Numbers outside 0 to 4 give an empty name instead of reading past the array.
std::string AnimationController::getAnimationName(int32_t basicAnimation)
{
    return basicAnimation >= 0 && basicAnimation < static_cast<int32_t>(kBasicAnimationNames.size())
               ? kBasicAnimationNames[static_cast<size_t>(basicAnimation)]
               : "";
}

std::vector<Ruviv::PAnimation*> AnimationController::getClips() const
{
    return modelRoot != nullptr ? clips : std::vector<Ruviv::PAnimation*>();
}

void AnimationController::play(int32_t basicAnimation, float value)
{
    if (isActive()) {
        startAnimation(getAnimationName(basicAnimation), value, true);
    }
}

// Rate, hold and looping are updated even when the clip stays the same, so a change of speed takes
// effect without a new transition.
void AnimationController::startAnimation(const std::string& name, float value, bool blend)
{
    if (!isActive() || transition == nullptr) {
        return;
    }
    const AnimationSection* section = description->getSection(name, value);
    if (section == nullptr) {
        // Not an animation of this character: the current one goes on.
        return;
    }
    currentSection = section;
    // The section's speed is the value at which it plays at normal rate: with speed 4, a value of
    // 2 gives 0.5. A speed of 0 means the rate does not depend on the value, and avoids the
    // division.
    rate = section->speed == 0.0f ? 1.0f : value / section->speed;
    holdFrame = kNotHeld;
    const uint32_t index = description->getClipIndex(section, name);
    loops = section->loops;
    if (index == currentClipIndex || index >= clips.size()) {
        return;
    }
    // Compared before currentName is overwritten. Moving to another clip of the same name, as when
    // the value selects a different section, passes false unless blending is off.
    const bool restart = name != currentName || !blend;
    currentName = name;
    currentClipIndex = index;
    (void)transition->startTransition(clips[index], blend ? kBlendTime : 0.0f, restart);
}

void AnimationController::playByName(const std::string& name, float frame)
{
    if (!isActive()) {
        return;
    }
    startAnimation(name, 0.0f, true);
    // Set after startAnimation, which clears any hold.
    holdFrame = frame;
}

// The settings go in before advance so they apply to this step, and the play window is read after
// it because the callbacks belong to the time just played.
void AnimationController::update(float dt)
{
    if (!isActive() || currentSection == nullptr || transition == nullptr) {
        return;
    }
    transition->setTargetRate(rate);
    if (holdFrame == kNotHeld) {
        transition->clearTargetHoldTime();
    } else {
        // Frames become seconds here: frame 15 at 30 frames per second holds at 0.5 s.
        transition->setTargetHoldTime(holdFrame / description->getFramesPerSecond());
    }
    transition->setTargetLooping(loops);
    transition->advance(dt);
    if (currentSection->callbacks.empty()) {
        return;
    }
    float previous = 0.0f;
    float current = 0.0f;
    transition->getPlayWindow(previous, current);
    const float fps = description->getFramesPerSecond();
    const float start = currentSection->start;
    // Play times count from the section's start, callbacks in the description's frames: at 30
    // frames per second with start 10, 0.5 s is frame 25. Equal times give an empty range, so a
    // standing pose fires nothing.
    if (current >= previous) {
        fireCallbacks(fps * previous + start, fps * current + start);
    } else {
        // The clip wrapped: the rest of the pass, then the start of the next.
        fireCallbacks(fps * previous + start, currentSection->end + 1.0f);
        // With end 40, a step from 0.5 s round to 0.25 s covers frames 25 to 40 and then 10 to 16.
        // The 1 added to the end above lets the last frame fire, as the upper bound is exclusive.
        fireCallbacks(start, fps * current + start);
    }
}

void AnimationController::fireCallbacks(float from, float to)
{
    if (listener == nullptr) {
        return;
    }
    // Both bounds are cut to whole frames and the upper one is left out, so a range ending at 14.2
    // leaves frame 14 to a next range that starts there, and it fires once.
    const int32_t f = toFrame(from);
    const int32_t t = toFrame(to);
    for (const AnimationCallback* callback : currentSection->callbacks) {
        if (callback->frame < f || callback->frame >= t) {
            continue;
        }
        // The kind decides which type the callback is cast to, unchecked, so it must match the
        // type the object was created as. Unknown kinds are passed over.
        switch (callback->kind) {
        case AnimationCallback::kSound:
            listener->onAnimationSound(static_cast<const AnimationSound*>(callback)->name);
            break;
        case AnimationCallback::kVibration: {
            const auto* vibration = static_cast<const AnimationVibration*>(callback);
            listener->onAnimationVibration(vibration->fadeInDuration, vibration->fullVibrateDuration,
                                           vibration->fadeOutDuration, vibration->smallMotorIntensity,
                                           vibration->largeMotorIntensity);
            break;
        }
        case AnimationCallback::kCameraShake: {
            const auto* shake = static_cast<const AnimationCameraShake*>(callback);
            listener->onAnimationCameraShake(shake->name, shake->strength, shake->duration,
                                             shake->deteriorationRate);
            break;
        }
        default:
            break;
        }
    }
}
