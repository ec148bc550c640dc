/*
 * Checks how the PC system keeps its listeners, starts up and owns at most one voice chat manager,
 * and how two adapters pass save and voice service calls on to a system. Small subclasses stand in
 * where a test must observe something: a listener that ignores events, a manager that only holds
 * its command queue, and a system that counts requests. The tables of steps run against a single
 * system, so a row depends on the rows before it. Global voice settings and registered services
 * outlast a test and are reset at its end.
 */
#include "Menus/PCSystem.h"
#include "Menus/PlatformSaveServices.h"
#include "Menus/SystemVoiceServices.h"
#include "Networking/PCVoiceChatManager.h"
#include "Networking/VoiceChatManager.h"

#include "Application/StateManager.h"
#include "Application/SystemListener.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Serves only as an address to register; the tests compare listener pointers and send no events.
class QuietListener final : public SystemListener
{
public:
    void onSystemEvent(int32_t) override {}
};

// One step of listener bookkeeping and the list it leaves.
struct ListenerStep
{
    bool add;
    // An index into the test's listener array; expected holds the same kind of index, in list
    // order.
    int listener;
    std::vector<int> expected;
};

TEST(System, ListsListenersInOrderOnceEachAndRemovesOnlyTheOneAsked)
{
    // Adding 0 a second time leaves {0, 1}, so a repeat neither duplicates nor moves an entry.
    // Removing 0 twice leaves {1, 2} both times, so removing an absent listener changes nothing.
    const ListenerStep steps[] = {
        {true, 0, {0}},     {true, 1, {0, 1}},  {true, 0, {0, 1}}, {true, 2, {0, 1, 2}},
        {false, 0, {1, 2}}, {false, 0, {1, 2}}, {false, 2, {1}},
    };
    // Declared before the system, so the listeners outlive the list that points at them.
    QuietListener listeners[3];
    PCSystem system;
    for (const ListenerStep& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.add ? "add " : "remove ") << step.listener);
        if (step.add) {
            system.addListener(&listeners[step.listener]);
        } else {
            system.removeListener(&listeners[step.listener]);
        }
        // Indices become addresses here because the check is about identity and order.
        std::vector<SystemListener*> expected;
        for (int index : step.expected) {
            expected.push_back(&listeners[index]);
        }
        EXPECT_EQ(system.getListeners(), expected);
    }
}

TEST(System, PcAnswersStartUpAndUpdateWithoutEventsOrVoice)
{
    PCSystem system;
    EXPECT_FALSE(system.isInitialized());
    EXPECT_FALSE(system.isBusy());
    system.initialize();
    EXPECT_TRUE(system.isInitialized());
    EXPECT_TRUE(system.startupStep());
    EXPECT_EQ(system.update(1.0f / 60.0f), 0);
    // The expected answer is the largest 32-bit signed integer.
    EXPECT_EQ(system.platformQuery16(), 2147483647);
    // Neither initialize nor update makes a voice chat manager; that takes an explicit create
    // call.
    EXPECT_EQ(system.getVoiceChatManager(), nullptr);
}

TEST(System, MakesOnePcVoiceChatManagerUnlessVoiceChatIsDisabled)
{
    const bool saved = VOICECHAT_DISABLED;
    for (bool disabled : {true, false}) {
        SCOPED_TRACE(testing::Message() << "disabled " << disabled);
        VOICECHAT_DISABLED = disabled;
        // A new system on each pass keeps a manager made in one pass from being found in the
        // other.
        PCSystem system;
        VoiceChatManager* made = system.createVoiceChatManager();
        EXPECT_EQ(made != nullptr, !disabled);
        // A dynamic_cast of null gives null, so this line also holds for the disabled pass.
        EXPECT_EQ(dynamic_cast<PCVoiceChatManager*>(made) != nullptr, !disabled);
        // Asking again returns the same pointer, and null again while voice chat is disabled.
        EXPECT_EQ(system.createVoiceChatManager(), made);
        EXPECT_EQ(system.getVoiceChatManager(), made);
        // The system's update is the manager's: a fresh one is ready after it.
        system.update(1.0f / 60.0f);
        if (made != nullptr) {
            EXPECT_EQ(made->getState(), PCVoiceChatManager::kStateReady);
        }
    }
    VOICECHAT_DISABLED = saved;
}

TEST(System, TheInstanceIsOnePcSystemForTheProcess)
{
    System& first = System::getInstance();
    EXPECT_NE(dynamic_cast<PCSystem*>(&first), nullptr);
    EXPECT_EQ(&System::getInstance(), &first);
    // A system made beside it does not take its place, nor clear it when it goes.
    {
        // The inner scope ends this system before the last check, so its destructor has already
        // run by then.
        PCSystem other;
    }
    EXPECT_EQ(&System::getInstance(), &first);
}

TEST(System, AQuestionWithoutTheDialogPopupShowsNothing)
{
    StateManager& states = StateManager::getInstance();
    // The rest has meaning only while no state is registered for the dialog, so the test stops
    // here if one is.
    ASSERT_EQ(states.getState(kDialogPopupId), nullptr);
    System::showDialogText(nullptr, 3, L"Would you like to reset all progress?", "resetprogress");
    System::showDialog(nullptr, 8, "Dialog_Ok", "");
    EXPECT_FALSE(states.getPopups().hasPopups());
}

TEST(PlatformSaveServices, PassesThePlatformCallsToTheSystem)
{
    PCSystem system;
    // Wrapping a local system lets the test make a call on the adapter and read its effect
    // directly from the system.
    PlatformSaveServices services(system, saveServices());
    EXPECT_FALSE(services.isSystemBusy());
    EXPECT_FALSE(services.isSystemInitialised());
    services.initialiseSystem();
    EXPECT_TRUE(services.isSystemInitialised());
    services.startUpSystem();
    services.updateSystem(0.016);
    QuietListener listener;
    services.listen(&listener, 1);
    // A second listen with another number adds no second entry, and the single unlisten below
    // empties the list: registrations are not counted.
    services.listen(&listener, 2);
    EXPECT_EQ(system.getListeners(), std::vector<SystemListener*>{&listener});
    services.unlisten(&listener, 1);
    EXPECT_TRUE(system.getListeners().empty());
}

// A voice chat manager that only keeps the commands queued on it; deaths (may be null) counts its
// deletions.
class QueueOnlyVoiceChatManager final : public VoiceChatManager
{
public:
    // The counter belongs to the caller, because it must still be readable once the manager is
    // gone.
    explicit QueueOnlyVoiceChatManager(int* deaths = nullptr) : deaths(deaths) {}
    ~QueueOnlyVoiceChatManager() override
    {
        if (deaths != nullptr) {
            ++*deaths;
        }
    }
    // Does nothing, so queued commands stay in place for the tests to read.
    void update(float) override {}

private:
    int* deaths;
};

// The PC's system services that count the requests for a voice chat manager and, when makesManager is
// set, make one on the first request (as the voice chat will) and hand it out again afterwards; the
// system owns it. deaths (may be null) counts the manager's deletions.
class RecordingVoiceSystem final : public PCSystem
{
public:
    explicit RecordingVoiceSystem(bool makesManager, int* deaths = nullptr)
        : makesManager(makesManager), deaths(deaths)
    {
    }

    VoiceChatManager* createVoiceChatManager() override
    {
        // Counted before the choice below, so a request that yields no manager is counted too.
        ++requests;
        if (!makesManager) {
            return PCSystem::createVoiceChatManager();
        }
        if (voiceChatManager == nullptr) {
            // Stored in the inherited member, which is how getVoiceChatManager finds it and how
            // the system comes to delete it.
            voiceChatManager = new QueueOnlyVoiceChatManager(deaths);
        }
        return voiceChatManager;
    }

    int requests = 0;

private:
    bool makesManager;
    int* deaths;
};

enum class VoiceCall { Create, Start, Stop };

// One call of the network manager on the voice services, and what the system holds afterwards.
struct VoiceStep
{
    VoiceCall call;
    // The running total of creation requests since the first step, not the number made by this
    // step.
    int requests;
    bool hasManager;
    // The whole queue after the step, oldest first; it is compared only when a manager exists.
    std::vector<int32_t> commands;
};

// Plays the steps in order on one system through the voice services, comparing the request count,
// the manager's presence and its queue after each step.
void runVoiceSteps(bool makesManager, const std::vector<VoiceStep>& steps)
{
    RecordingVoiceSystem system(makesManager);
    SystemVoiceServices services(system);
    for (size_t index = 0; index < steps.size(); ++index) {
        const VoiceStep& step = steps[index];
        SCOPED_TRACE(testing::Message() << "step " << index);
        switch (step.call) {
        case VoiceCall::Create:
            services.createVoiceChatManager();
            break;
        case VoiceCall::Start:
            services.startVoiceChat();
            break;
        case VoiceCall::Stop:
            services.stopVoiceChat();
            break;
        }
        EXPECT_EQ(system.requests, step.requests);
        VoiceChatManager* manager = system.getVoiceChatManager();
        // A mismatch leaves this helper at once, since the later steps build on this state.
        ASSERT_EQ(manager != nullptr, step.hasManager);
        if (manager != nullptr) {
            EXPECT_EQ(std::vector<int32_t>(manager->getCommands().begin(), manager->getCommands().end()),
                      step.commands);
        }
    }
}

TEST(SystemVoiceServices, WithAManagerStartAndStopQueueItsCommandsAndCreateReusesIt)
{
    using enum VoiceCall;
    // Start before any Create queues nothing and requests nothing. The second Create raises the
    // count to 2 but keeps the queue {0}, which shows the same manager was returned; Stop then
    // appends 1.
    runVoiceSteps(true, {
                            {Start, 0, false, {}},
                            {Create, 1, true, {}},
                            {Start, 1, true, {0}},
                            {Create, 2, true, {0}},
                            {Stop, 2, true, {0, 1}},
                        });
}

TEST(SystemVoiceServices, TheSystemDeletesTheManagerItMadeOnceWithItself)
{
    // Declared outside the inner scopes so that it can be read after the systems are destroyed.
    int deaths = 0;
    {
        RecordingVoiceSystem system(true, &deaths);
        VoiceChatManager* first = system.createVoiceChatManager();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(system.createVoiceChatManager(), first);
        // The repeated request has not replaced, and so not deleted, the first manager.
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
    {
        // A system that never made one deletes nothing.
        RecordingVoiceSystem system(true, &deaths);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(SystemVoiceServices, WithoutAManagerEveryCallReachesTheSystemAndThereIsNoVoice)
{
    using enum VoiceCall;
    // Start and Stop leave the count at 1 when there is no manager, while a Create asks the system
    // again, giving 1, 1, 1, 2.
    const std::vector<VoiceStep> steps = {
        {Create, 1, false, {}}, {Start, 1, false, {}}, {Stop, 1, false, {}}, {Create, 2, false, {}}};
    const bool saved = VOICECHAT_DISABLED;
    // With makesManager false the request goes on to PCSystem, which makes no manager while this
    // switch is set.
    VOICECHAT_DISABLED = true;
    runVoiceSteps(false, steps);
    VOICECHAT_DISABLED = saved;
}

TEST(SystemVoiceServices, RegisteredTheyAnswerTheSeamFromTheProcesssSystem)
{
    registerSystemVoiceServices();
    EXPECT_NE(dynamic_cast<SystemVoiceServices*>(&getVoiceServices()), nullptr);
    getVoiceServices().createVoiceChatManager();
    getVoiceServices().startVoiceChat();
    getVoiceServices().stopVoiceChat();
    VoiceChatManager* made = System::getInstance().getVoiceChatManager();
    // Needs voice chat to be enabled when the test runs; the tests that disable it restore the
    // setting for this reason.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(getVoiceServices().getVoiceChatManager(), made);
    // This manager belongs to the process-wide system, so the exact match also requires that
    // nothing else has queued commands on it before.
    EXPECT_EQ(std::vector<int32_t>(made->getCommands().begin(), made->getCommands().end()),
              (std::vector<int32_t>{VoiceChatManager::kCommandStart, VoiceChatManager::kCommandStop}));
    // Passing null withdraws the registration; the seam still answers afterwards, but no longer
    // with the system's services.
    setVoiceServices(nullptr);
    EXPECT_EQ(dynamic_cast<SystemVoiceServices*>(&getVoiceServices()), nullptr);
}

} // namespace
