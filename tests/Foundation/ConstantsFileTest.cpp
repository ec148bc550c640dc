/*
 * Runs single lines of constants text through splitConstantsLine and storeConstant, then compares
 * what ended up in the four typed tables and in constantsSection. The splitter turns a line into
 * tokens, and storeConstant reads them as a section change or as type, key and value. The tables
 * and the section are globals shared by the whole process, so they are set up before a case and
 * cleared after the last one. The token, trim and append helpers are also tested alone, which
 * helps to tell a splitting error from a storing error.
 */
#include "Foundation/ConstantsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

// One table entry as type word, key and value text (floats in %g form).
struct Entry
{
    std::string type;
    std::string key;
    std::string value;
    bool operator==(const Entry&) const = default;
};

// gtest calls this to print entries when a comparison fails. PrintToString puts the value in
// quotes and escapes it, so an empty value or the trailing tab of "abc\t" can be seen.
std::ostream& operator<<(std::ostream& out, const Entry& entry)
{
    return out << entry.type << " " << entry.key << "=" << testing::PrintToString(entry.value);
}

// Flattens the tables in a fixed order: float, int, bool, string, and within a table in its own
// iteration order. The result is compared as a sequence, so expected entries must follow that
// order: for "float k = 1", "int k = 2" the float entry comes first.
std::vector<Entry> tableEntries()
{
    std::vector<Entry> entries;
    for (const auto& [key, value] : floatConstants) {
        char text[32];
        // %g drops trailing zeros, so 16.5f gives "16.5" where std::to_string would give
        // "16.500000". It keeps six significant digits, so expected floats need to fit in that.
        std::snprintf(text, sizeof(text), "%g", value);
        entries.push_back({"float", key, text});
    }
    for (const auto& [key, value] : intConstants) {
        entries.push_back({"int", key, std::to_string(value)});
    }
    for (const auto& [key, value] : boolConstants) {
        entries.push_back({"bool", key, value ? "true" : "false"});
    }
    for (const auto& [key, value] : stringConstants) {
        entries.push_back({"string", key, value});
    }
    return entries;
}

// Lines stored one after another from a given section: what the tables and the section hold after.
struct LineCase
{
    // Assigned straight to constantsSection before the first line, so it is used exactly as
    // written, with no change of case.
    std::string section;
    std::vector<std::string> lines;
    std::vector<Entry> entries;
    std::string sectionAfter;
};

// Keys are SECTION_NAME in upper case, and string values are stored in lower case. Odd results
// follow from the tokens: "float  x = 1" splits into "float", "", "x", "1", so the key is the
// empty second token, giving "S_", and the value is "x", which is no number and reads as 0. In the
// same way an unclosed quote puts an empty token before abc, and that empty token is what gets
// stored. The same key may stand in two tables at once, but a repeat within one type overwrites
// the earlier value.
const LineCase kLineCases[] = {
    // Sections and keys.
    {"GENERAL", {"float x = 1"}, {{"float", "GENERAL_X", "1"}}, "GENERAL"},
    {"GENERAL", {"int Max = 7"}, {{"int", "GENERAL_MAX", "7"}}, "GENERAL"},
    {"S", {"> player", "float Jump_Height = 16.5"}, {{"float", "PLAYER_JUMP_HEIGHT", "16.5"}}, "PLAYER"},
    {"S", {"> camera", "float zoom = 300"}, {{"float", "CAMERA_ZOOM", "300"}}, "CAMERA"},
    {"S", {"> Player two", "int x = 1"}, {{"int", "PLAYER_X", "1"}}, "PLAYER"},
    {"S", {">PLAYER"}, {}, "S"},
    {"S", {">"}, {}, "S"},
    {"S", {"> // no name"}, {}, "S"},
    {"S", {"FLOAT x = 2"}, {{"float", "S_X", "2"}}, "S"},
    {"S", {"float k = 1", "float k = 2"}, {{"float", "S_K", "2"}}, "S"},
    {"S", {"float k = 1", "int k = 2"}, {{"float", "S_K", "1"}, {"int", "S_K", "2"}}, "S"},
    {"S", {"float  x = 1"}, {{"float", "S_", "0"}}, "S"},
    // Comments.
    {"S", {"float x = 1.5 // old value 2"}, {{"float", "S_X", "1.5"}}, "S"},
    {"S", {"float x = 1.5// note"}, {{"float", "S_X", "1.5"}}, "S"},
    {"S", {"// float x = 3"}, {}, "S"},
    {"S", {"float x // = 3"}, {}, "S"},
    // Values: numbers, extra tokens, types.
    {"S", {"int count = 3 4"}, {{"int", "S_COUNT", "3"}}, "S"},
    {"S", {"float x = abc"}, {{"float", "S_X", "0"}}, "S"},
    // A number with anything after it is no number: it is reported and reads as 0.
    {"S", {"int n = 12abc"}, {{"int", "S_N", "0"}}, "S"},
    {"S", {"float x = 1.5f"}, {{"float", "S_X", "0"}}, "S"},
    {"S", {"float x = nan"}, {{"float", "S_X", "0"}}, "S"},
    {"S", {"float x = -inf"}, {{"float", "S_X", "0"}}, "S"},
    {"S", {"float x = 1e39"}, {{"float", "S_X", "0"}}, "S"},
    {"S", {"int n = 99999999999"}, {{"int", "S_N", "0"}}, "S"},
    {"S", {"float x == 1"}, {{"float", "S_X", "1"}}, "S"},
    {"S", {"double x = 1", "int y", "float"}, {}, "S"},
    {"S", {"float\tx = 1"}, {}, "S"},
    // Strings and quotes.
    {"S", {"string title = \"Two Words\""}, {{"string", "S_TITLE", "two words"}}, "S"},
    {"S",
     {"> debugging", "string first_menu = MainMenu"},
     {{"string", "DEBUGGING_FIRST_MENU", "mainmenu"}},
     "DEBUGGING"},
    {"S", {"string s = a==b"}, {{"string", "S_S", "a=b"}}, "S"},
    {"S", {"string s = \"a = b\""}, {{"string", "S_S", "a= b"}}, "S"},
    {"S", {"string s = \"a//b\""}, {{"string", "S_S", "a//b"}}, "S"},
    {"S", {"string s = a//b"}, {{"string", "S_S", "a"}}, "S"},
    {"S", {"string s = \"abc"}, {{"string", "S_S", ""}}, "S"},
    {"S", {"string s = \"\""}, {{"string", "S_S", "\"\""}}, "S"},
    {"S", {"string s = abc\t"}, {{"string", "S_S", "abc\t"}}, "S"},
    {"S", {"string s = \"Deco Palms\" // tiles"}, {{"string", "S_S", "deco palms"}}, "S"},
    // Bool spellings.
    {"S", {"bool flag = True"}, {{"bool", "S_FLAG", "true"}}, "S"},
    {"S", {"bool flag = TRUE"}, {{"bool", "S_FLAG", "true"}}, "S"},
    {"S", {"bool flag = 1"}, {{"bool", "S_FLAG", "false"}}, "S"},
    {"S", {"bool flag = yes"}, {{"bool", "S_FLAG", "false"}}, "S"},
    // Lines without tokens.
    {"S", {"=", "", "   ", "=="}, {}, "S"},
};

TEST(ConstantsFile, StoresLinesUnderSectionKeysByType)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(testing::Message()
                     << "section " << c.section << ", lines " << testing::PrintToString(c.lines));
        // Without this, entries of the previous case would remain and the comparison of whole
        // tables would fail.
        clearConstantTables();
        constantsSection = c.section;
        for (const std::string& line : c.lines) {
            Tokens tokens = splitConstantsLine(line);
            // Lines such as "=" or "" give no tokens at all and are not passed on. A line of three
            // spaces does give tokens, four empty ones, so storeConstant has to cope with an empty
            // type word and store nothing.
            if (!tokens.empty()) {
                storeConstant(tokens);
            }
        }
        EXPECT_EQ(tableEntries(), c.entries);
        EXPECT_EQ(constantsSection, c.sectionAfter);
    }
    // Leaves empty tables and the GENERAL section to tests that run later in the same process.
    clearConstantTables();
    constantsSection = "GENERAL";
}

// A space ends a token, so two in a row leave an empty one between them, while spaces around the
// separating "=" add none. In "a = b = c" only the first "=" disappears; the second stays attached
// to its left neighbour as "b=". A closing quote followed by a space leaves an empty token, as in
// the "Two Words" case. Tabs do not separate.
TEST(ConstantsFile, SplitsLinesIntoTokens)
{
    const std::pair<std::string, Tokens> cases[] = {
        {"float x = 1", {"float", "x", "1"}},
        {"float  x = 1", {"float", "", "x", "1"}},
        {" float x=1 ", {"float", "x", "1"}},
        {"string s = \"abc", {"string", "s", "", "abc"}},
        {"string s = \"Two Words\" // c", {"string", "s", "Two Words", ""}},
        {"string s = \"\"", {"string", "s", "\"\""}},
        {"\"quoted key\" rest = 1", {"quoted key", "", "rest", "1"}},
        {"a = b = c", {"a", "b=", "c"}},
        {"x // y", {"x"}},
        {"//", {}},
        {"=", {}},
        {"", {}},
        {"   ", {"", "", "", ""}},
        {"float\tx = 1", {"float\tx", "1"}},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "line=" << testing::PrintToString(line));
        EXPECT_EQ(splitConstantsLine(line), expected);
    }
}

// Only the ends are trimmed, so the inner quote of "a"b" survives. A text made up entirely of the
// character comes back unchanged, which fits the string case above where a value of two quotes is
// stored as two quotes.
TEST(ConstantsFile, TrimsOnlyTheGivenCharacterAndKeepsTextsMadeOfIt)
{
    const std::tuple<std::string, char, std::string> cases[] = {
        {"  a b  ", ' ', "a b"}, {"\"x\"", '"', "x"},  {"\"\"", '"', "\"\""},     {"   ", ' ', "   "},
        {"", ' ', ""},           {"\tx ", ' ', "\tx"}, {"\"a\"b\"", '"', "a\"b"},
    };
    for (const auto& [text, character, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "text=" << testing::PrintToString(text));
        EXPECT_EQ(trimString(text, character), expected);
    }
}

// Empty strings are appended like others, and an empty source leaves the destination as it was.
TEST(ConstantsFile, AppendsStringsInOrder)
{
    Tokens destination = {"a"};
    appendStrings(destination, {"b", "", "c"});
    appendStrings(destination, {});
    EXPECT_EQ(destination, (Tokens{"a", "b", "", "c"}));
}

} // namespace
