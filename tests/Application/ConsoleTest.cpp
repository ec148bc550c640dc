#include "AppTestSupport.h"

#include "Application/Console.h"
#include "Application/StateManager.h"

#include "Foundation/ConstantKeyTable.h"
#include "Foundation/Constants.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"

#include "Presentation/SceneStack.h"

#include <algorithm>

namespace ApplicationTest {
namespace {

// The application with the console enabled by its constants, through its set-up; the debug value
// group "General" then holds FPS bound to a field of the test.
class ConsoleTest : public AppTest
{
protected:
    void setUpGame(std::map<std::string, std::string> changes = {{"enable_console", "true"}})
    {
        changes.emplace("disable_all_debug_stuff", "false");
        writeConstants(changes);
        runFrames(11, 1.0 / 60.0);
        ASSERT_TRUE(app->isSetupDone());
        Stats& stats = Stats::getInstance();
        stats.addGroup("General", Stats::kPolicyReplace);
        new StatsPtrNumi("FPS", &fps);
        stats.addGroup("Second", Stats::kPolicyReplace);
        new StatsPtrNumi("Count", &count);
        stats.setCurrentGroup("General");
    }
    void TearDown() override
    {
        AppTest::TearDown();
        clearConstantTables();
        bindConstants(MissingConstant::Quiet);
    }

    int fps = 60;
    int count = 7;
};

TEST_F(ConsoleTest, RefreshesFiveTimesASecondWithTheCurrentGroup)
{
    setUpGame();
    ASSERT_TRUE(Console::getInstance().isOpen()) << "an enabled console starts open";
    ASSERT_NE(Console::getInstance().getDatabaseId(), 0u);
    EXPECT_NE(log.of("createConsolePanel white"), "");
    // A console of its own, its refresh clock at 0.
    Console console;
    console.init();
    console.show();
    EXPECT_EQ(console.getText(), L"console action");
    // Updates adding up to exactly the period do not refresh; the next one does.
    console.update(0.1f);
    console.update(0.1f);
    EXPECT_EQ(console.getText(), L"console action");
    console.update(0.05f);
    EXPECT_EQ(console.getText(), L"General\n\nFPS: 60\n");
    EXPECT_EQ(SceneStack::getInstance().getTopScene(), nullptr) << "the console scene is popped again";

    // Hidden, updates change nothing; shown again, the next refresh pages to the current group.
    console.hide();
    EXPECT_FALSE(console.isOpen());
    fps = 30;
    console.update(0.5f);
    EXPECT_EQ(console.getText(), L"General\n\nFPS: 60\n");
    console.show();
    Stats::getInstance().nextGroup();
    console.update(0.25f);
    EXPECT_EQ(console.getText(), L"Second\n\nCount: 7\n");
    EXPECT_NE(log.of("panel size"), "") << "the panel follows the text";
    console.release();
}

// Labels and group names are UTF-8: each character is decoded whole, not widened byte by byte.
TEST_F(ConsoleTest, ItsLabelsAreDecodedFromUtf8)
{
    setUpGame();
    Stats& stats = Stats::getInstance();
    stats.addGroup("M\xc3\xbcnzen", Stats::kPolicyReplace);
    new StatsPtrNumi("H\xc3\xb6he \xe2\x86\x92 \xce\xbcm", &count);
    Console console;
    console.init();
    console.show();
    console.update(0.25f);
    EXPECT_EQ(console.getText(), L"M\u00fcnzen\n\nH\u00f6he \u2192 \u03bcm: 7\n");
    console.release();
}

// The splash state's layer (which has no camera) takes the first scene and its depth clear; the
// console's scene, the only one with a camera, comes last, from a depth buffer of its own.
TEST_F(ConsoleTest, TheKeyTogglesItAndRenderDrawsItsSceneLast)
{
    setUpGame();
    Console& console = Console::getInstance();
    StateManager::getInstance().getState(kSplashStateId)->addDatabase(app->getRenderDatabases()[0]);
    renderInterface().clearLog();
    ASSERT_TRUE(app->Render());
    EXPECT_EQ(renderInterface().callsStartingWith("beginScene"),
              (std::vector<std::string>{"beginScene(0x2)", "beginScene(0x2)"}));
    const std::vector<std::string>& calls = renderInterface().calls;
    const auto lastScene = std::find(calls.rbegin(), calls.rend(), "beginScene(0x2)").base();
    const auto consoleCamera = [](const std::string& call) {
        return call.rfind("createShaderContext(cam1,", 0) == 0;
    };
    EXPECT_EQ(std::count_if(calls.begin(), lastScene, consoleCamera), 0) << renderInterface().log();
    EXPECT_EQ(std::count_if(lastScene, calls.end(), consoleCamera), 1) << renderInterface().log();
    app->setKeyState('C', 1);
    app->HandleInput();
    EXPECT_FALSE(console.isOpen());
    app->setKeyState('C', 1);
    app->HandleInput();
    EXPECT_TRUE(console.isOpen());
}

TEST_F(ConsoleTest, NothingIsBuiltUnlessTheConstantsEnableIt)
{
    setUpGame({});
    Console& console = Console::getInstance();
    EXPECT_FALSE(console.isOpen());
    EXPECT_EQ(console.getDatabaseId(), 0u);
    console.show();
    console.update(1.0f);
    EXPECT_FALSE(console.isOpen());
    EXPECT_EQ(console.getText(), L"");
    EXPECT_EQ(log.of("createConsolePanel"), "");
}

} // namespace
} // namespace ApplicationTest
