#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readText;

// The keys of the English table: the words a missing text would show instead.
std::set<std::string> localizationKeys()
{
    std::set<std::string> keys;
    std::istringstream lines(readText(std::string(PIMLOX_DATA_DIR) + "/localization/enLocalization.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find(" = ");
        if (equals != std::string::npos) {
            keys.insert(line.substr(0, equals));
        }
    }
    return keys;
}

// The texts a report lists as placed in a scene, the selected entry without its marks.
std::vector<std::string> drawnTexts(const std::string& report)
{
    std::vector<std::string> texts;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("text ", 0) != 0) {
            continue;
        }
        std::string text = line.substr(5);
        const std::string mark = "\u00b7 ";
        if (text.rfind(mark, 0) == 0) {
            text.erase(0, mark.size());
        }
        if (text.size() >= 3 && text.compare(text.size() - 3, 3, " \u00b7") == 0) {
            text.erase(text.size() - 3);
        }
        texts.push_back(text);
    }
    return texts;
}

size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// The program on a copy of the staged root with the splash screens skipped, in the language of the
// locale each case gives.
class PimloxLanguages : public ApplicationTest::StagedProgram
{
protected:
    PimloxLanguages()
    {
        writeConstants(ApplicationTest::shippedConstantsWith({{"bool disable_all_debug_stuff = ", "false"},
                                                              {"bool skip_splash_screens = ", "true"}}));
    }
};

// The main menu in a language with a table and letters of its own, in one with Latin letters beyond
// English, and in one the game maps without a table, which shows English in the base font: every
// entry reads as a word of its language, none as a key.
TEST_F(PimloxLanguages, TheMainMenuShowsNoKeyInAnyMappedLanguage)
{
    const std::set<std::string> keys = localizationKeys();
    ASSERT_GT(keys.size(), 50u);
    const struct
    {
        const char* locale;
        const char* golden;
        std::vector<std::string> entries;
        // The lines the log holds once: what stood in.
        std::vector<std::string> fallbacks;
    } cases[] = {
        {"de_DE.UTF-8", "mainmenu_de", {"Spielen", "Zwei Spieler", "Mitwirkende", "Einstellungen", "Beenden"}, {}},
        {"ru_RU.UTF-8",
         "mainmenu_ru",
         {"Играть", "Два игрока", "Авторы", "Таблицы рекордов", "Настройки", "Выход"},
         {}},
        {"ja_JP.UTF-8",
         "mainmenu_ja",
         {"Play", "Two players", "Credits", "Leaderboards", "Settings", "Quit"},
         {"Localization: no table for the language \"ja\"; the English one stands in",
          "CONTENT: no sprite font menusemibold_ja; menusemibold stands in"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        TestSupport::ScopedEnvironment locale("LANG", c.locale);
        const std::string name = std::string(c.golden);
        const std::string script = frames(14) + press("return") + frames(200) + "RenderFrame(" +
                                   folder.file(name + ".bmp") + ")\nReport(" + folder.file(name + ".txt") +
                                   ")\nQuit()\n";
        const TestSupport::ChildOutcome outcome = runScript(script);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
        const std::vector<std::string> texts = drawnTexts(readText(folder.file(name + ".txt")));
        ASSERT_FALSE(texts.empty());
        for (const std::string& text : texts) {
            EXPECT_EQ(keys.count(text), 0u) << "a key is drawn: " << text;
        }
        for (const std::string& entry : c.entries) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), entry), texts.end()) << entry;
        }
        const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
        for (const std::string& line : c.fallbacks) {
            EXPECT_EQ(count(log, line + "\n"), 1u) << log;
        }
        GLTest::RgbImage picture;
        ASSERT_TRUE(ApplicationTest::readBmp(folder.file(name + ".bmp"), picture));
        EXPECT_EQ(GLTest::compareWithGolden(c.golden, picture, 8), "");
    }
}

} // namespace
