/*
 * Checks how a language table is read and what the lookup answers when a text is not there. A test
 * writes raw table bytes under the fixture's localization folder, loads them by language code and
 * compares localize() with the expected wide text. Loading also sets the current language. Further
 * cases cover the message for a damaged table, the fallback to English, the log line for a missing
 * key and the revision text; the last test reads the project's own English table.
 */
#include "EngineFilesFixture.h"

#include "Foundation/Constants.h"
#include "Foundation/Localization.h"
#include "support/PrintCapture.h"
#include "Foundation/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The table lives for the whole program and the first definition of a key wins, so every case uses
// keys of its own.
class LocalizationTest : public FoundationTest::EngineFilesTest
{
protected:
    // Takes the bytes as they are, so that a test decides line ends, byte order mark and broken
    // UTF-8 itself. The file name has to be the language code followed by Localization.txt, which
    // is the name loadLocalization reads.
    void writeTable(const std::string& language, const std::string& bytes)
    {
        writeBytes("localization/" + language + "Localization.txt",
                   std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
};

TEST_F(LocalizationTest, ReadsLinesEndedByCarriageReturnAndLineFeed)
{
    struct Case
    {
        const char* name;
        std::string key;
        std::wstring expected;
    };
    // A line is split at its first '=', and one character on either side of it is dropped as if it
    // were a space. KEY=Text therefore gives the key KE and the text ext, and EQ = a = b keeps the
    // second '=' in its text. ENDS and ENDS2 have nothing left behind the '=' and its space, so
    // they define no entry.
    writeTable("t1", "TITLE = Hello\r\n"
                     "LINES = A/nB\r\n"
                     "Title = other case\r\n"
                     "TITLE = second definition\r\n"
                     "LONE = one\nLONE2 = two\r\n"
                     "KEY=Text\r\n"
                     "ENDS =\r\n"
                     "ENDS2 = \r\n"
                     "NOEQUALS\r\n"
                     "= first\r\n"
                     "\r\n"
                     "EQ = a = b\r\n"
                     "UTF = gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\r\n"
                     "BAD = \xFF!\r\n"
                     "LAST = no line end");
    loadLocalization("t1");
    // A key without an entry comes back as its own name, so the cases that expect the key show
    // that a line was not taken. In LINES the two characters /n become one line feed. LAST has no
    // CR LF behind it and is dropped for that reason.
    const Case cases[] = {
        {"plain", "TITLE", L"Hello"},
        {"line break", "LINES", L"A\nB"},
        {"keys differ by case", "Title", L"other case"},
        {"a lone line feed does not end a line", "LONE", L"one\nLONE2 = two"},
        {"no spaces around =", "KE", L"ext"},
        {"a line ending in =", "ENDS", L"ENDS"},
        {"a line ending in = and a space", "ENDS2", L"ENDS2"},
        {"a line without =", "NOEQUALS", L"NOEQUALS"},
        {"the text holds =", "EQ", L"a = b"},
        {"non-ASCII UTF-8", "UTF", L"gr\u00fc\u00df \u20ac \U0001F600"},
        {"invalid UTF-8", "BAD", L"\uFFFD!"},
        {"text after the last line end", "LAST", L"LAST"},
        {"missing key", "NOT THERE", L"NOT THERE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localize(c.key), c.expected);
    }
    EXPECT_EQ(localize(""), L"") << "the line '= first' is skipped, so no empty key holds 'first'";
    EXPECT_EQ(getCurrentLanguage(), "t1");
}

TEST_F(LocalizationTest, SkipsAByteOrderMarkAndLaterTablesOnlyAdd)
{
    // The literal is cut after the mark because a hex escape takes in as many hex digits as
    // follow: written in one piece, the F of FIRST2 would become part of the last byte.
    writeTable("t2", "\xEF\xBB\xBF"
                     "FIRST2 = first\r\nSHARED2 = from t2\r\n");
    writeTable("t3", "SHARED2 = from t3\r\nONLY3 = three\r\n");
    loadLocalization("t2");
    loadLocalization("t3");
    // A mark left in place would belong to the first key, and FIRST2 would come back as itself.
    EXPECT_EQ(localize("FIRST2"), L"first");
    // The table loaded first keeps its text, although t3 is the current language by now.
    EXPECT_EQ(localize("SHARED2"), L"from t2");
    EXPECT_EQ(localize("ONLY3"), L"three");
    EXPECT_EQ(getCurrentLanguage(), "t3");
}

TEST_F(LocalizationTest, AMissingTableAddsNothing)
{
    loadLocalization("none");
    // The language changes even though no table was found for it.
    EXPECT_EQ(getCurrentLanguage(), "none");
    EXPECT_EQ(localize("TITLE4"), L"TITLE4");
}

// A table too long, or one whose bytes hold no entry or lines that are none, is named once; what it
// does hold is still read.
TEST_F(LocalizationTest, ADamagedOrOverlongTableIsNamed)
{
    struct Case
    {
        const char* language;
        std::string bytes;
        // The whole output expected from the load. It is compared exactly, so a repeated message
        // fails too; it is empty for a sound table.
        const char* printed;
        const char* key;
        // The key itself where the table could not supply the text.
        const wchar_t* text;
    };
    // du stops inside its second line, and that rest counts as one bad line. dw uses line feeds
    // alone, so its two entries form a single line without an end and none is read; dx is one such
    // line of 4096 zero bytes. The remark about English appears where a damaged table gave no
    // entry. dv has 6 + 65536 + 2 = 65544 bytes, over the limit, and is refused as a whole.
    const Case cases[] = {
        {"dz", "DZ1 = one\r\nDZ2 = two\r\n", "", "DZ1", L"one"},
        {"du", "DU1 = one\r\nDU2 = tw",
         "localisation: localization/duLocalization.txt is damaged: 1 entries read, 1 lines that are none\n", "DU1",
         L"one"},
        {"dy", "DY1 = one\r\ngarbage\r\n",
         "localisation: localization/dyLocalization.txt is damaged: 1 entries read, 1 lines that are none\n", "DY1",
         L"one"},
        {"dx", std::string(4096, '\0'),
         "localisation: localization/dxLocalization.txt is damaged: 0 entries read, 1 lines that are none; every "
         "text shows in English\n",
         "DX1", L"DX1"},
        {"dw", "DW1 = one\nDW2 = two\n",
         "localisation: localization/dwLocalization.txt is damaged: 0 entries read, 1 lines that are none; every "
         "text shows in English\n",
         "DW1", L"DW1"},
        {"dv", "DV1 = " + std::string(kMaxLocalizationBytes, 'x') + "\r\n",
         "localization/dvLocalization.txt: the file holds more than the 65536 bytes it may; it is not read\n", "DV1",
         L"DV1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        writeTable(c.language, c.bytes);
        // Starts after the table is written and lives for one case, so it holds just what this
        // load prints.
        TestSupport::PrintCapture capture;
        loadLocalization(c.language);
        EXPECT_EQ(capture.text(), c.printed);
        EXPECT_EQ(localize(c.key), c.text);
    }
}

// A translation that lacks a text, and a language without a table, show the English text.
TEST_F(LocalizationTest, TextsATranslationLacksShowInEnglish)
{
    // Loading t6 has to bring in the English table as well. As the first definition of a key wins,
    // the translation must go in ahead of English for BOTH6 to stay translated.
    writeTable("en", "BOTH6 = in English\r\nONLY_EN6 = only in English\r\n");
    writeTable("t6", "BOTH6 = translated\r\n");
    loadLocalization("t6");
    EXPECT_EQ(localize("BOTH6"), L"translated");
    EXPECT_EQ(localize("ONLY_EN6"), L"only in English");
    // The English file is replaced and must be read again by the next load, as MISSING7 was not in
    // it before. t7 has no table of its own, so English alone can answer.
    writeTable("en", "MISSING7 = from the English table\r\n");
    loadLocalization("t7");
    EXPECT_EQ(getCurrentLanguage(), "t7");
    EXPECT_EQ(localize("MISSING7"), L"from the English table");
}

// A text looked up before its table loads (the network manager's error is made at start) shows the
// table's text once it has loaded, not the key; a key the table lacks is logged once, however often
// it is looked up.
TEST_F(LocalizationTest, AKeyLookedUpBeforeItsTableLoadsTakesTheTablesTextAndAMissOneLogLine)
{
    // This miss must leave no entry behind: since the first definition wins, a stored fallback
    // would keep the table's text out for good.
    EXPECT_EQ(localize("EARLY5"), L"EARLY5");
    writeTable("t5", "EARLY5 = on time\r\nEMPTY5 = \r\nEMPTY5 = later\r\n");
    loadLocalization("t5");
    EXPECT_EQ(localize("EARLY5"), L"on time");
    EXPECT_EQ(localize("EMPTY5"), L"later") << "an empty text defines nothing either";
    for (int lookup = 0; lookup < 3; ++lookup) {
        EXPECT_EQ(localize("MISSING5"), L"MISSING5");
    }
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = "localization: no text for the key \"MISSING5\"\n";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // The search starts one character further on, so it finds a repeat and not the first hit
    // again. If the first search failed, npos + 1 wraps to 0 and the whole text is simply searched
    // once more.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(LocalizationTest, RevisionShowsOnlyWithItsSwitch)
{
    // The switch is a global, so its value is put back at the end. The checks in between are
    // EXPECT because a failing ASSERT would leave the test before that.
    const bool saved = DEBUGGING_SHOW_REVISION_NUMBER;
    DEBUGGING_SHOW_REVISION_NUMBER = true;
    EXPECT_EQ(localize("%REVISION%"), L"Rev. 4601");
    DEBUGGING_SHOW_REVISION_NUMBER = false;
    // Switched off, the answer is an empty text, whereas an ordinary missing key would come back
    // as itself.
    EXPECT_EQ(localize("%REVISION%"), L"");
    DEBUGGING_SHOW_REVISION_NUMBER = saved;
}

// The committed table: checkout keeps its CR LF line ends, and every entry reads back.
class LocalizationContent : public LocalizationTest
{
};

// The project's file is first checked as bytes, then copied into the fixture's folder, where the
// loader finds it, and looked up key by key.
TEST_F(LocalizationContent, TheEnglishTableReadsWhole)
{
    std::ifstream in(std::string(PIMLOX_DATA_DIR) + "/localization/enLocalization.txt", std::ios::binary);
    ASSERT_TRUE(in.is_open());
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "text after the last line end would be dropped";

    std::vector<std::string> keys;
    for (size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        SCOPED_TRACE(bytes.substr(start, end - start));
        // In an empty line, end - 1 would fall outside the line, so the test stops here.
        ASSERT_GT(end, start);
        EXPECT_EQ(bytes[end - 1], '\r') << "a line ended by a line feed alone";
        // The key ends at the first " = ". In a line without one the search runs on past the line
        // end; such a key is not found by localize and fails the check below.
        keys.push_back(bytes.substr(start, bytes.find(" = ", start) - start));
    }
    writeTable("en", bytes);
    loadLocalization("en");
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        // localize returns a missing key unchanged, so a text that differs from its key shows that
        // the entry was read. An entry whose text equals its key would fail here.
        EXPECT_NE(localize(key), std::wstring(key.begin(), key.end()));
    }
    EXPECT_EQ(localize("CRC check failed"),
              L"The game data file <FILE> has been changed.\nOnline play is not available, and progress will not be saved.");
}

} // namespace
