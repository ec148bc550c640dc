/*
 * Runs parseLinkText over a table of link texts and compares every part it returns. The first '#'
 * ends the database part, and the database name is what follows the last slash or backslash in
 * that part.
 */
#include "core/PLinkText.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using Ruviv::PLinkTextForm;

struct TextCase
{
    const char* text;
    PLinkTextForm form;
    std::string_view database;
    std::string_view databaseName;
    // Null means the text has no '#', while an empty string means a '#' with nothing after it, so
    // "db" and "db#" differ.
    const char* objectName;
};

const TextCase kTextCases[] = {
    {nullptr, PLinkTextForm::Empty, "", "", nullptr},
    {"", PLinkTextForm::Empty, "", "", nullptr},
    {"#obj", PLinkTextForm::OwnDatabase, "", "", "obj"},
    {"#", PLinkTextForm::OwnDatabase, "", "", ""},
    {"db#obj", PLinkTextForm::DatabaseAndObject, "db", "db", "obj"},
    {"db#", PLinkTextForm::DatabaseAndObject, "db", "db", ""},
    {"db", PLinkTextForm::DatabaseOnly, "db", "db", nullptr},
    {"models/level1/db#obj", PLinkTextForm::DatabaseAndObject, "models/level1/db", "db", "obj"},
    {"models\\db#obj", PLinkTextForm::DatabaseAndObject, "models\\db", "db", "obj"},
    {"file://content/a\\b/db", PLinkTextForm::DatabaseOnly, "file://content/a\\b/db", "db", nullptr},
    {"dir/#obj", PLinkTextForm::DatabaseAndObject, "dir/", "", "obj"},
    {"db#a#b", PLinkTextForm::DatabaseAndObject, "db", "db", "a#b"},
};

TEST(PLinkText, SplitsEveryForm)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(testing::Message() << "text='" << (c.text != nullptr ? c.text : "(null)") << "'");
        Ruviv::PLinkText parts = Ruviv::parseLinkText(c.text);
        EXPECT_EQ(parts.form, c.form);
        EXPECT_EQ(parts.database, c.database);
        EXPECT_EQ(parts.databaseName, c.databaseName);
        if (c.objectName == nullptr) {
            EXPECT_EQ(parts.objectName, nullptr);
        } else {
            // A null here would end the whole test, leaving the later rows unchecked, whereas the
            // EXPECT checks let the loop go on.
            ASSERT_NE(parts.objectName, nullptr);
            EXPECT_STREQ(parts.objectName, c.objectName);
        }
    }
}

} // namespace
