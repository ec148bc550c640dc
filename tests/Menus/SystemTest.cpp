#include "Menus/PCSystem.h"
#include "Menus/PlatformSaveServices.h"

#include "Application/StateManager.h"
#include "Application/SystemListener.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class QuietListener final : public SystemListener
{
public:
    void onSystemEvent(int32_t) override {}
};

// One step of listener bookkeeping and the list it leaves.
struct ListenerStep
{
    bool add;
    int listener;
    std::vector<int> expected;
};

TEST(System, ListsListenersInOrderOnceEachAndRemovesOnlyTheOneAsked)
{
    const ListenerStep steps[] = {
        {true, 0, {0}},     {true, 1, {0, 1}},  {true, 0, {0, 1}}, {true, 2, {0, 1, 2}},
        {false, 0, {1, 2}}, {false, 0, {1, 2}}, {false, 2, {1}},
    };
    QuietListener listeners[3];
    PCSystem system;
    for (const ListenerStep& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.add ? "add " : "remove ") << step.listener);
        if (step.add) {
            system.addListener(&listeners[step.listener]);
        } else {
            system.removeListener(&listeners[step.listener]);
        }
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
    EXPECT_EQ(system.platformQuery16(), 2147483647);
    EXPECT_EQ(system.getVoiceChatManager(), nullptr);
}

TEST(System, VoiceChatManagerIsNoneWhenDisabledAndWhileNoneCanBeMade)
{
    const bool saved = VOICECHAT_DISABLED;
    for (bool disabled : {true, false}) {
        SCOPED_TRACE(testing::Message() << "disabled " << disabled);
        VOICECHAT_DISABLED = disabled;
        PCSystem system;
        EXPECT_EQ(system.createVoiceChatManager(), nullptr);
        EXPECT_EQ(system.createVoiceChatManager(), nullptr);
        EXPECT_EQ(system.getVoiceChatManager(), nullptr);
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
        PCSystem other;
    }
    EXPECT_EQ(&System::getInstance(), &first);
}

TEST(System, AQuestionWithoutTheDialogPopupShowsNothing)
{
    StateManager& states = StateManager::getInstance();
    ASSERT_EQ(states.getState(kDialogPopupId), nullptr);
    System::showDialogText(nullptr, 3, L"Would you like to reset all progress?", "resetprogress");
    System::showDialog(nullptr, 8, "Dialog_Ok", "");
    EXPECT_FALSE(states.getPopups().hasPopups());
}

TEST(PlatformSaveServices, PassesThePlatformCallsToTheSystem)
{
    PCSystem system;
    PlatformSaveServices services(system, saveServices());
    EXPECT_FALSE(services.isSystemBusy());
    EXPECT_FALSE(services.isSystemInitialised());
    services.initialiseSystem();
    EXPECT_TRUE(services.isSystemInitialised());
    services.startUpSystem();
    services.updateSystem(0.016);
    QuietListener listener;
    services.listen(&listener, 1);
    services.listen(&listener, 2);
    EXPECT_EQ(system.getListeners(), std::vector<SystemListener*>{&listener});
    services.unlisten(&listener, 1);
    EXPECT_TRUE(system.getListeners().empty());
}

} // namespace
