#include "Foundation/ConstantKeyTable.h"
#include "Foundation/Constants.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/TextFileReader.h"

#include "core/PRuviv.h"
#include "support/PrintCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The constants file the game ships, read from the build tree's staged root.
class ShippedConstants : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
        previousRoot = getRootDirectory();
        setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
        constantsSection = "GENERAL";
    }

    void TearDown() override
    {
        clearConstantTables();
        bindConstants(MissingConstant::Quiet);
        constantsSection = "GENERAL";
        setRootDirectory(previousRoot);
        Ruviv::terminate();
    }

    std::string previousRoot;
};

// The one entry the tables hold, as key and type word; empty when they hold none or several.
std::pair<std::string, std::string> onlyEntry()
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : floatConstants) {
        entries.emplace_back(entry.first, "float");
    }
    for (const auto& entry : intConstants) {
        entries.emplace_back(entry.first, "int");
    }
    for (const auto& entry : boolConstants) {
        entries.emplace_back(entry.first, "bool");
    }
    for (const auto& entry : stringConstants) {
        entries.emplace_back(entry.first, "string");
    }
    return entries.size() == 1 ? entries[0] : std::pair<std::string, std::string>{};
}

// Every line of the file is a section line, a comment or blank line, or one entry of a key of the
// key table with the table's type; every key of the table has exactly one line.
TEST_F(ShippedConstants, SetsEveryKeyOnceWithItsTypeAndNothingElse)
{
    TextFileReader reader(kConstantsFileName);
    std::map<std::string, int> lineOfKey;
    int lineNumber = 0;
    while (!reader.isEof()) {
        std::string line = reader.readLine();
        ++lineNumber;
        SCOPED_TRACE(testing::Message() << "line " << lineNumber << ": " << line);
        std::vector<std::string> tokens = splitConstantsLine(line);
        if (tokens.empty()) {
            continue;
        }
        clearConstantTables();
        storeConstant(tokens);
        if (tokens[0] == ">") {
            EXPECT_EQ(tokens.size(), 2u);
            EXPECT_EQ(onlyEntry().first, "");
            continue;
        }
        auto [key, type] = onlyEntry();
        ASSERT_FALSE(key.empty()) << "the line stores no entry";
        const ConstantKey* known = findConstantKey(key);
        ASSERT_NE(known, nullptr) << key << " is not in the key table";
        EXPECT_EQ(type, constantTypeName(known->type)) << key;
        EXPECT_TRUE(lineOfKey.emplace(key, lineNumber).second) << key << " is set again";
    }
    ASSERT_GT(lineNumber, 1) << "the shipped constants file is missing or empty";
    for (const ConstantKey& key : getConstantKeys()) {
        EXPECT_EQ(lineOfKey.count(key.name), 1u) << key.name << " is not set";
    }
}

TEST_F(ShippedConstants, LoadsWithoutWarnings)
{
    TestSupport::PrintCapture capture;
    loadConstants();
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(PATHS_LOCALIZATION, "localization");
    EXPECT_EQ(NETWORK_SERVER_ADDRESS, "");
    EXPECT_EQ(LEVEL_TILESET_BACKGROUND_1, "deco palms");
    EXPECT_EQ(LEVEL_LEVEL, LEVEL_LEVEL_OVERRIDE);
}

} // namespace
