/*
 * Exercises user attribute records, the lists that hold them and the semantics that label them.
 * Lists are filled with setCount and the typed setters, or loaded from XML wrapped by listFile;
 * saved databases are loaded into a second one and compared with what went in. Semantics are
 * reached through static functions, not through a database, so a load can add to them and a
 * terminate can remove them. The tests that call terminate therefore initialise the library again
 * before they go on.
 */
#include "support/DatabaseFileTestSupport.h"

#include "core/PDatabaseRegistry.h"
#include "core/PParser.h"
#include "core/PRuviv.h"
#include "core/PUserAttribute.h"
#include "support/PrintCapture.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DatabaseFileTest;
using Ruviv::PDatabase;
using Ruviv::PUserAttribute;
using Ruviv::PUserAttributeList;
using Ruviv::PUserAttributeSemantic;
using Ruviv::PUserAttributeType;

using UserAttributes = ParserTest::ParserFixture;

// An XML database file of user attribute lists.
std::string listFile(const std::string& lists)
{
    return TestSupport::xmlLibraryFile("USERATTRIBUTELIST", lists);
}

TEST_F(UserAttributes, TextsUpTo63CharactersStayInTheRecord)
{
    PUserAttributeList* list = nullptr;
    ASSERT_EQ(database->createObject("texts", list), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(list->setCount(2), Ruviv::PE_RESULT_NO_ERROR);
    // The two lengths stand on either side of the limit: 63 characters give a Static record, one
    // more gives a Dynamic one.
    const std::string shortText(63, 's');
    const std::string longText(64, 'l');
    ASSERT_EQ(list->getAttribute(0).setString(shortText.c_str()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(list->getAttribute(1).setString(longText.c_str()), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(list->getAttribute(0).getType(), PUserAttributeType::Static);
    EXPECT_EQ(list->getAttribute(1).getType(), PUserAttributeType::Dynamic);
    // The refused call leaves the record as it was: the saved file below still holds the long text
    // under this record.
    EXPECT_EQ(list->getAttribute(1).setString(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    const char* text = nullptr;
    // Setting an integer changes the record's type, so asking for text is then an error. The text
    // is set again afterwards because the save below expects it.
    list->getAttribute(0).setInt(3);
    EXPECT_EQ(list->getAttribute(0).getString(text), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    ASSERT_EQ(list->getAttribute(0).setString(shortText.c_str()), Ruviv::PE_RESULT_NO_ERROR);

    const std::string file = textOf(save(database, false));
    EXPECT_NE(file.find("<USERATTRIBUTE type=\"static\" svalue=\"" + shortText + "\"  />"),
              std::string::npos);
    EXPECT_NE(file.find("<USERATTRIBUTE type=\"dynamic\" svalue=\"" + longText + "\"  />"),
              std::string::npos);
    // The XML text was checked above; the round trip goes through the binary form, which the true
    // argument selects.
    PDatabase* target = makeDatabase("target");
    ASSERT_EQ(load(target, save(database, true)), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(describe(target), describe(database));
}

// A record given part of its own text, kept in the record or in its block, ends with that text.
TEST_F(UserAttributes, TakesPartOfItsOwnTextBack)
{
    PUserAttribute record;
    const std::string shortText = "textures/stone.png";
    const std::string longText = std::string(80, 'd') + "tail";
    const char* text = nullptr;
    ASSERT_EQ(record.setString(shortText.c_str()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(record.getString(text), Ruviv::PE_RESULT_NO_ERROR);
    // "textures/" is nine characters long, so the pointer passed in stands at "stone.png" inside
    // the record itself. Source and destination overlap here, and the record must not spoil the
    // text before it has been moved.
    ASSERT_EQ(record.setString(text + 9), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(record.getString(text), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(std::string(text), "stone.png");

    ASSERT_EQ(record.setString(longText.c_str()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(record.getString(text), Ruviv::PE_RESULT_NO_ERROR);
    // The long text has 84 characters. From offset 70 there remain ten of "d" and "tail", 14 in
    // all, which fit in the record. The type goes from Dynamic to Static while the source still
    // lies in the block, so the block has to outlive the copy.
    ASSERT_EQ(record.setString(text + 70), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(record.getType(), PUserAttributeType::Static);
    // The earlier pointer led into the block the record has given up, so the text is asked for
    // again.
    ASSERT_EQ(record.getString(text), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(std::string(text), "ddddddddddtail");
}

TEST_F(UserAttributes, ShrinkingKeepsTheFirstRecordsAndFreesTheRest)
{
    PUserAttributeList* list = nullptr;
    ASSERT_EQ(database->createObject("shrinking", list), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(list->setCount(3), Ruviv::PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < 3; ++i) {
        // At 100 characters each text is past the limit and has a block of its own, so shrinking
        // has memory to free for the dropped records. The texts differ by letter, a, b and c,
        // which shows whose text the surviving record holds.
        ASSERT_EQ(list->getAttribute(i).setString(std::string(100, 'a' + static_cast<char>(i)).c_str()),
                  Ruviv::PE_RESULT_NO_ERROR);
    }
    list->getAttribute(0).setSemantic(PUserAttributeSemantic::find("TextureFileName"));
    ASSERT_EQ(list->setCount(1), Ruviv::PE_RESULT_NO_ERROR);
    const char* text = nullptr;
    ASSERT_EQ(list->getAttribute(0).getString(text), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(std::string(text), std::string(100, 'a'));
    EXPECT_EQ(list->getAttribute(0).getSemantic(), PUserAttributeSemantic::find("TextureFileName"));
    // Growing again must not disturb the record that was kept, and the new last record starts with
    // no type and no semantic.
    ASSERT_EQ(list->setCount(4), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(list->getAttribute(0).getType(), PUserAttributeType::Dynamic);
    EXPECT_EQ(list->getAttribute(3).getType(), PUserAttributeType::Unknown);
    EXPECT_EQ(list->getAttribute(3).getSemantic(), nullptr);
}

struct RecordCase
{
    const char* name;
    // Begins inside the list's opening tag, with its attributes and the closing bracket, followed
    // by the records. The test puts the tag name in front and the end tag behind.
    std::string records;
    Ruviv::PResult expected;
};

TEST_F(UserAttributes, EachTypeNeedsItsValue)
{
    TestSupport::PrintCapture quiet;
    // The complete case has to stay first: its database gets the name records0, and the checks
    // after the loop read the list from there. The cases after it each break one thing and expect
    // the load to report corrupt data.
    const RecordCase cases[] = {
        {"every type",
         "count=\"8\" id=\"l\" >\n<USERATTRIBUTE type=\"unknown\"  />\n"
         "<USERATTRIBUTE type=\"bool\" ivalue=\"2\"  />\n<USERATTRIBUTE type=\"int\" ivalue=\"-5\"  />\n"
         "<USERATTRIBUTE type=\"float\" fvalue=\"1.5\"  />\n"
         "<USERATTRIBUTE type=\"static\" svalue=\"s\"  />\n<USERATTRIBUTE type=\"dynamic\" svalue=\"d\"  />\n"
         "<USERATTRIBUTE type=\"vector\" row0=\"1 2 3 4\"  />\n"
         "<USERATTRIBUTE type=\"matrix\" row0=\"1 0 0 0\" row1=\"0 1 0 0\" row2=\"0 0 1 0\" "
         "row3=\"0 0 0 1\"  />\n",
         Ruviv::PE_RESULT_NO_ERROR},
        {"vector without row0",
         "count=\"1\" id=\"l\" >\n<USERATTRIBUTE type=\"vector\" row1=\"1 2 3 4\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"matrix without row3",
         "count=\"1\" id=\"l\" >\n<USERATTRIBUTE type=\"matrix\" row0=\"1 0 0 0\" "
         "row1=\"0 1 0 0\" row2=\"0 0 1 0\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"int without ivalue", "count=\"1\" id=\"l\" >\n<USERATTRIBUTE type=\"int\" fvalue=\"1\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"text without svalue", "count=\"1\" id=\"l\" >\n<USERATTRIBUTE type=\"static\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"unknown type name", "count=\"1\" id=\"l\" >\n<USERATTRIBUTE type=\"colour\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        // Type names are told apart by more than their first letter.
        {"type name longer than a known one",
         "count=\"1\" id=\"l\" >\n<USERATTRIBUTE type=\"integer\" ivalue=\"1\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"type name shorter than a known one",
         "count=\"1\" id=\"l\" >\n<USERATTRIBUTE type=\"in\" ivalue=\"1\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"empty type name", "count=\"1\" id=\"l\" >\n<USERATTRIBUTE type=\"\" ivalue=\"1\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"no type", "count=\"1\" id=\"l\" >\n<USERATTRIBUTE ivalue=\"1\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"no count", "id=\"l\" >\n", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"negative count", "count=\"-1\" id=\"l\" >\n", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"fewer records than the count",
         "count=\"3\" id=\"l\" >\n<USERATTRIBUTE type=\"int\" ivalue=\"1\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        // The count comes from the file: records are made as they are read.
        {"a count of 2 billion",
         "count=\"2000000000\" id=\"l\" >\n<USERATTRIBUTE type=\"int\" ivalue=\"1\"  />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
    };
    int index = 0;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads into a database of its own, since the lists all have the id "l" and a
        // failed load should not affect the next case.
        PDatabase* target = makeDatabase(("records" + std::to_string(index++)).c_str());
        const std::string file = listFile("<USERATTRIBUTELIST " + c.records + "</USERATTRIBUTELIST>\n");
        EXPECT_EQ(load(target, bytesOf(file)), c.expected);
    }
    auto* list = Ruviv::linkCast<PUserAttributeList>(
        Ruviv::PDatabaseRegistry::findDatabaseByName("records0")->findObject("l"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 8u);
    // The file gives 2 for this record: a value other than 1 also reads as true.
    EXPECT_TRUE(list->getAttribute(1).getBool());
    EXPECT_EQ(list->getAttribute(2).getInt(), -5);
    EXPECT_EQ(list->getAttribute(3).getFloat(), 1.5f);
    // The file calls this record dynamic, but its text is one character long. The length decides
    // the type, not the name in the file.
    EXPECT_EQ(list->getAttribute(5).getType(), PUserAttributeType::Static);
    EXPECT_EQ(list->getAttribute(6).getVector()[3], 4.0f);
    // The matrix in the file is the identity, with ones at elements 0, 5, 10 and 15; element 4
    // lies off the diagonal.
    EXPECT_EQ(list->getAttribute(7).getMatrix()[15], 1.0f);
    EXPECT_EQ(list->getAttribute(7).getMatrix()[4], 0.0f);
}

TEST_F(UserAttributes, SemanticsFromFilesAreMadeOnceAndFreedByTerminate)
{
    const std::string one = "<USERATTRIBUTELIST count=\"1\" id=\"one\" >\n<USERATTRIBUTE type=\"int\" "
                            "semantic=\"FreshSemantic\" ivalue=\"1\"  />\n</USERATTRIBUTELIST>\n";
    const std::string two = "<USERATTRIBUTELIST count=\"1\" id=\"two\" >\n<USERATTRIBUTE type=\"int\" "
                            "semantic=\"FreshSemantic\" ivalue=\"2\"  />\n</USERATTRIBUTELIST>\n";
    // The name must be unknown before the load, or finding it afterwards would not show that the
    // load made it.
    EXPECT_EQ(PUserAttributeSemantic::find("FreshSemantic"), nullptr);
    ASSERT_EQ(load(database, bytesOf(listFile(one + two))), Ruviv::PE_RESULT_NO_ERROR);
    PUserAttributeSemantic* fresh = PUserAttributeSemantic::find("FreshSemantic");
    ASSERT_NE(fresh, nullptr);
    for (const char* name : {"one", "two"}) {
        auto* list = Ruviv::linkCast<PUserAttributeList>(database->findObject(name));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getAttribute(0).getSemantic(), fresh);
    }
    EXPECT_EQ(PUserAttributeSemantic::findOrCreate("FreshSemantic"), fresh);
    EXPECT_EQ(PUserAttributeSemantic::findOrCreate(nullptr), nullptr);

    // The name is taken already, so registering is refused and a search goes on giving the earlier
    // semantic, not this one.
    PUserAttributeSemantic duplicate("TextureFileName");
    EXPECT_EQ(duplicate.registerSemantic(), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_NE(PUserAttributeSemantic::find("TextureFileName"), &duplicate);
    PUserAttributeSemantic nameless(nullptr);
    EXPECT_EQ(nameless.registerSemantic(), Ruviv::PE_RESULT_INSUFFICIENT_DATA);

    // Frees the semantic the load made, so the pointer held in fresh must not be followed from
    // here on. The names listed below are still found, even before the library is initialised
    // again.
    Ruviv::terminate();
    EXPECT_EQ(PUserAttributeSemantic::find("FreshSemantic"), nullptr);
    for (const char* name :
         {"RuvivCgcOptionsVertex", "RuvivCgcOptionsFragment", "COLLADANodeName", "TextureFileName",
          "TextureFilePathName", "CgSourceFileName", "CgSourceFilePathName"}) {
        EXPECT_NE(PUserAttributeSemantic::find(name), nullptr) << name;
    }
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
}

// A thread is handed the semantic it was last given again without a search; one that left the list
// since (destroyed, or freed by terminate) must not come back.
TEST_F(UserAttributes, ASemanticAskedForAgainIsTheOneListedNow)
{
    PUserAttributeSemantic* made = PUserAttributeSemantic::findOrCreate("AgainSemantic");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(PUserAttributeSemantic::findOrCreate("AgainSemantic"), made);
    // Asking for another name in between replaces what was last given, so the next request has to
    // find the first semantic by name again.
    EXPECT_NE(PUserAttributeSemantic::findOrCreate("OtherSemantic"), made);
    EXPECT_EQ(PUserAttributeSemantic::findOrCreate("AgainSemantic"), made);
    {
        // Constructing a semantic lists it and leaving the scope takes it out again, without a
        // call to either end.
        PUserAttributeSemantic local("LocalSemantic");
        EXPECT_EQ(PUserAttributeSemantic::findOrCreate("LocalSemantic"), &local);
    }
    // The last semantic given was the local one, which no longer exists. Handing it out again
    // would return a dangling pointer, so a new one has to be made and listed.
    PUserAttributeSemantic* remade = PUserAttributeSemantic::findOrCreate("LocalSemantic");
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(PUserAttributeSemantic::find("LocalSemantic"), remade);
    EXPECT_STREQ(remade->getName(), "LocalSemantic");

    Ruviv::terminate();
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    // The check goes through find and the name, not through a comparison with the earlier pointer,
    // because a new object may be given the address of a freed one.
    PUserAttributeSemantic* afterRestart = PUserAttributeSemantic::findOrCreate("LocalSemantic");
    ASSERT_NE(afterRestart, nullptr);
    EXPECT_EQ(PUserAttributeSemantic::find("LocalSemantic"), afterRestart);
    EXPECT_STREQ(afterRestart->getName(), "LocalSemantic");
}

// Lists of up to a hundred records, read into arrays that grow as the records arrive; resizing a
// loaded list keeps its first records and frees the rest, and the sanitizers see an array freed
// the wrong way.
TEST_F(UserAttributes, LoadedListsResizeLikeAnyOther)
{
    const uint32_t counts[] = {1, 4, 16, 17, 40, 100};
    for (const uint32_t n : counts) {
        PUserAttributeList* list = nullptr;
        ASSERT_EQ(database->createObject(("list" + std::to_string(n)).c_str(), list),
                  Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(list->setCount(n), Ruviv::PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < n; ++i) {
            // The value names both list and place: record 5 of the list of 17 holds 17005. Indices
            // stay below 1000, so no two records share a value and a misplaced one shows.
            list->getAttribute(i).setInt(static_cast<int32_t>(n * 1000 + i));
        }
    }
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* target = makeDatabase(binary ? "listsB" : "listsX");
        ASSERT_EQ(load(target, save(database, binary)), Ruviv::PE_RESULT_NO_ERROR);
        for (const uint32_t n : counts) {
            SCOPED_TRACE(testing::Message() << n << " records");
            auto* list =
                Ruviv::linkCast<PUserAttributeList>(target->findObject(("list" + std::to_string(n)).c_str()));
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->getCount(), n);
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(list->getAttribute(i).getInt(), static_cast<int32_t>(n * 1000 + i));
            }
            // For 4 records the list shrinks to 3 and grows to 7. Record 2, the last one kept,
            // must still hold 4002, and record 6, the last one added, must be Unknown.
            if (n % 2 == 0) {
                ASSERT_EQ(list->setCount(n / 2 + 1), Ruviv::PE_RESULT_NO_ERROR);
                ASSERT_EQ(list->setCount(n + 3), Ruviv::PE_RESULT_NO_ERROR);
                EXPECT_EQ(list->getAttribute(n / 2).getInt(), static_cast<int32_t>(n * 1000 + n / 2));
                EXPECT_EQ(list->getAttribute(n + 2).getType(), PUserAttributeType::Unknown);
            }
        }
    }
}

} // namespace
