#include "Menus/ProgramRestart.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/SettingsMenu.h"
#include "Menus/Widget.h"

#include "Application/UserSettings.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Log.h"

#include "MenuGLFixture.h"
#include "../Application/AppTestSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using MenusTest::menuInput;

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The settings menu of the shipped layout over user settings written to a folder of the test's own,
// with the keyboard and the restart under the test's control.
class SettingsMenuGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        // The program's log takes its path when first written: made now, it stays in the program's
        // folder for the later tests instead of this test's, which goes at its end.
        (void)Log::getInstance();
        // A folder of this test's own: ctest runs the tests of the suite side by side.
        const std::string home = homeFolder.path().string();
        dataHome.emplace("XDG_DATA_HOME", home.c_str());
        // Made anew, so it reads and writes under the test's folder.
        ApplicationTest::resetSingleton<UserSettingsManager>();
        UserSettingsManager& settings = UserSettingsManager::getInstance();
        ASSERT_EQ(settings.getPath().rfind(home, 0), 0u) << settings.getPath();
        std::filesystem::remove(settings.getPath());
        settings.load();
        SettingsMenu::setKeySource([this](int32_t code) { return keys.count(code) != 0; });
        ProgramRestart restart;
        restart.readExecutablePath = [] { return std::string("/opt/pimlox/pimlox"); };
        restart.readArguments = [] {
            return std::vector<std::string>{"pimlox", "@run.txt", "server", "@more.txt"};
        };
        restart.replace = [this](const std::vector<std::string>& arguments, std::string& error) {
            started.push_back(arguments);
            error = startFails ? "No such file or directory" : "";
            return !startFails;
        };
        setProgramRestart(restart);
    }

    void TearDown() override
    {
        SettingsMenu::setKeySource(nullptr);
        setProgramRestart(ProgramRestart());
        MenuGL::TearDown();
        dataHome.reset();
        // Made anew under the program's own folder, as this test's folder goes.
        ApplicationTest::resetSingleton<UserSettingsManager>();
    }

    std::unique_ptr<SettingsMenu> open()
    {
        auto menu = std::make_unique<SettingsMenu>();
        menu->load();
        menu->show();
        return menu;
    }

    // One frame of the menu with the input record of this frame after that of the last.
    void frame(SettingsMenu& menu, const std::string& input)
    {
        const PlayerInputState now = menuInput(input);
        menu.applyInput(now, before, 0.016f);
        menu.updateSettings(now, before, mouse);
        before = now;
    }

    // The display bytes of the stored file.
    std::string stored() const
    {
        std::string bytes = fileBytes(UserSettingsManager::getInstance().getPath()).substr(0, 2);
        std::string text;
        for (char c : bytes) {
            text += (text.empty() ? "" : " ") + std::string(c != 0 ? "01" : "00");
        }
        return text;
    }

    static float valueOf(const SettingsMenu& menu, const std::string& tag)
    {
        return menu.getWidgets().at(tag)->getValue();
    }

    TestSupport::TempDir homeFolder;
    std::optional<TestSupport::ScopedEnvironment> dataHome;
    std::set<int32_t> keys;
    std::vector<std::vector<std::string>> started;
    bool startFails = false;
    PlayerInputState before;
};

TEST_F(SettingsMenuGL, TheTogglesShowTheStoredBytesAndConfirmFlipsAndWritesAtOnce)
{
    {
        auto menu = open();
        EXPECT_EQ(valueOf(*menu, "fullscreentoggle"), 0.0f);
        EXPECT_EQ(valueOf(*menu, "antialiasingtoggle"), 0.0f);
        frame(*menu, "confirm");
        EXPECT_EQ(stored(), "01 00");
        frame(*menu, "");
        frame(*menu, "confirm");
        EXPECT_EQ(stored(), "00 00");
        frame(*menu, "");
        frame(*menu, "down");
        frame(*menu, "confirm");
        EXPECT_EQ(stored(), "00 01");
    }
    // A menu made afresh shows what is stored.
    auto again = open();
    EXPECT_EQ(valueOf(*again, "fullscreentoggle"), 0.0f);
    EXPECT_EQ(valueOf(*again, "antialiasingtoggle"), 1.0f);
}

TEST_F(SettingsMenuGL, LeftRightAndTheStickStepTheSelectedToggleOnceAcrossTheDeadZone)
{
    auto menu = open();
    // Each row: the input of one frame, the toggle's value and the bytes stored after it.
    const struct
    {
        const char* input;
        float value;
        const char* bytes;
    } frames[] = {
        {"right", 1.0f, "01 00"},    {"right", 1.0f, "01 00"},   {"", 1.0f, "01 00"},
        {"left", 0.0f, "00 00"},     {"", 0.0f, "00 00"},        {"axis 0 0.4", 0.0f, "00 00"},
        {"axis 0 0.6", 1.0f, "01 00"}, {"axis 0 0.9", 1.0f, "01 00"}, {"axis 0 -0.6", 0.0f, "00 00"},
    };
    for (const auto& row : frames) {
        SCOPED_TRACE(row.input);
        frame(*menu, row.input);
        EXPECT_EQ(valueOf(*menu, "fullscreentoggle"), row.value);
        EXPECT_EQ(stored(), row.bytes);
    }
}

TEST_F(SettingsMenuGL, AClickOnTheSecondOptionSetsItWhicheverItemIsSelected)
{
    auto menu = open();
    Widget* antialiasing = menu->getWidgets().at("antialiasingtoggle");
    const Vector2 option = antialiasing->getPosition() + antialiasing->getText(1)->getPosition();
    pointAt(option.x, option.y, true);
    frame(*menu, "");
    EXPECT_EQ(valueOf(*menu, "antialiasingtoggle"), 1.0f);
    EXPECT_EQ(stored(), "00 01");
    EXPECT_EQ(menu->getItems()[static_cast<size_t>(menu->getSelectedIndex())].tag, "fullscreentoggle");
}

// The key button names the stored push-to-talk key by SDL's name of it, and a capture stores the next
// key pressed with the settings, where a menu made afresh finds it again.
TEST_F(SettingsMenuGL, TheKeyButtonStoresTheNextKeyAndShowsItsName)
{
    auto menu = open();
    frame(*menu, "down");
    frame(*menu, "");
    frame(*menu, "down");
    const MenuItem& item = menu->getItems()[static_cast<size_t>(menu->getSelectedIndex())];
    ASSERT_EQ(item.tag, "pushtotalkkey");
    EXPECT_EQ(menu->getItemLabel(item), L"Push-to-talk key: none");
    // The return key is held as the button is confirmed: it counts only once pressed again.
    keys = {13};
    frame(*menu, "confirm");
    EXPECT_EQ(menu->getItemLabel(item), L"Press any key...");
    EXPECT_TRUE(menu->isWaitingForKey());
    frame(*menu, "");
    EXPECT_TRUE(menu->isWaitingForKey());
    keys = {'v'};
    frame(*menu, "");
    EXPECT_FALSE(menu->isWaitingForKey());
    EXPECT_EQ(menu->getItemLabel(item), L"Push-to-talk key: V");
    EXPECT_EQ(UserSettingsManager::getInstance().getSettings().pushToTalkKey, 'v');
    // A second capture: of keys going down together the highest code wins, and a key without a
    // letter shows SDL's name.
    keys.clear();
    frame(*menu, "confirm");
    keys = {9, 30};
    frame(*menu, "");
    EXPECT_EQ(menu->getItemLabel(item), L"Push-to-talk key: Up");
    // Moving away leaves the label without the selection marks.
    frame(*menu, "down");
    EXPECT_EQ(item.text->getText(), L"Push-to-talk key: Up");
    menu.reset();
    // The key was written with the display bytes; the program reads it at its next start.
    UserSettingsManager reread(UserSettingsManager::getInstance().getPath());
    EXPECT_EQ(reread.getSettings().pushToTalkKey, 30);
    auto again = open();
    const auto& items = again->getItems();
    const auto button = std::find_if(items.begin(), items.end(),
                                     [](const MenuItem& candidate) { return candidate.tag == "pushtotalkkey"; });
    ASSERT_NE(button, items.end());
    EXPECT_EQ(again->getItemLabel(*button), L"Push-to-talk key: Up");
}

TEST_F(SettingsMenuGL, ApplyReplacesTheProgramWithoutItsScriptsAndRunsOnWhenThatFails)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "replacing fails" : "replacing succeeds");
        startFails = fails;
        started.clear();
        auto menu = open();
        menu->selectItemByTag("apply");
        frame(*menu, "confirm");
        frame(*menu, "");
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0], (std::vector<std::string>{"/opt/pimlox/pimlox", "server"}));
        // The menu runs on: its selection still moves.
        frame(*menu, "down");
        EXPECT_EQ(menu->getItems()[static_cast<size_t>(menu->getSelectedIndex())].tag, "reset progress");
    }
}

TEST_F(SettingsMenuGL, AButtonWithoutItsToggleDoesNothing)
{
    auto menu = std::make_unique<SettingsMenu>();
    menu->load();
    menu->clear();
    menu->onButton([] {
        MenuXmlAttributes button = MenuXmlAttributes::documentDefaults();
        button.text = "Settings_Display";
        button.tag = "fullscreentoggle";
        return button;
    }());
    menu->selectItem(0);
    frame(*menu, "confirm");
    frame(*menu, "right");
    EXPECT_EQ(stored(), "");
}

TEST(ProgramRestart, TheNewInstanceKeepsEveryWordButTheScripts)
{
    EXPECT_EQ(restartArguments("/p", {"pimlox", "@a", "client", "@", "x@y"}),
              (std::vector<std::string>{"/p", "client", "x@y"}));
    EXPECT_EQ(restartArguments("/p", {}), (std::vector<std::string>{"/p"}));
}

} // namespace
