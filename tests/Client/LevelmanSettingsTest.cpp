/*
 * Checks how level-man settings are read from small XML documents and how lookups by record name
 * answer, including for damaged, empty and missing documents. Most tests write a document under a
 * temporary game root, construct the settings from it and compare the getters with the values
 * written. Reading runs in a fixed order, first the family and the document's palette, then the
 * entries, so the point where a failure falls decides what is left in the table. Later tests read
 * the committed documents and go through the content manager and the server's record lookup. The
 * root directory and the log are shared by the whole process, so the tests restore the first and
 * compare counts taken before and after for the second.
 */
#include "Client/LevelmanSettings.h"

#include "Client/LevelmanRecordLookup.h"
#include "Client/SettingsDocumentLoaders.h"
#include "Client/TotemSettings.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Presentation/ContentManager.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A game root of its own whose level-man documents the tests write.
class LevelmanDocuments : public testing::Test
{
protected:
    void SetUp() override
    {
        // The old root has to be read before the next line replaces it, or TearDown would restore
        // the temporary one.
        previousRoot = getRootDirectory();
        setRootDirectory("file:" + folder.path().string());
        // An ofstream doesn't create missing folders, so without this the writes in the tests
        // would fail silently and the documents would be absent.
        std::filesystem::create_directories(folder.path() / "content" / "levelmen");
    }

    // GoogleTest runs this even when an ASSERT ends the test early, so later tests don't inherit
    // this test's root.
    void TearDown() override { setRootDirectory(previousRoot); }

    // Each call overwrites the same test.xml, which lets a test loop over many documents. The
    // settings returned earlier must therefore have read all they need in their constructor.
    std::unique_ptr<LevelmanSettings> load(const std::string& text)
    {
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and the file closed before the constructor below opens it.
        std::ofstream(folder.path() / "content" / "levelmen" / "test.xml", std::ios::binary) << text;
        return std::make_unique<LevelmanSettings>("test");
    }

    // A family-1 document with palette (15, 1) holding the given entries.
    std::unique_ptr<LevelmanSettings> family(const std::string& entries)
    {
        // Family 1 fixes the names the tests look up: an entry with number 2 becomes levelman_1_2.
        // The palette stands before the entries because a failure there would leave the table
        // empty.
        return load("<LevelmanSettings><Family>1</Family><Palette>15 1</Palette>" + entries +
                    "</LevelmanSettings>");
    }

    // GoogleTest makes a new fixture object for each test, so each test has a folder of its own.
    TestSupport::TempDir folder;
    std::string previousRoot;
};

// Reads the log file from its start on each call and counts matching lines. The log also holds
// lines from earlier tests, so a single count means little: callers take one before the action and
// compare the difference. A file that can't be opened counts as 0.
size_t countLogLinesHolding(const std::string& text)
{
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        // A line that holds the text twice still counts once.
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Compares a selection of the shape's members, not all of them; the anomaly values, for instance,
// are left to the test that sets each child. The label names the failing case, since the callers
// run this in loops.
void expectShape(const EyeShape& actual, const EyeShape& expected, const std::string& what)
{
    EXPECT_FLOAT_EQ(actual.width, expected.width) << what;
    EXPECT_FLOAT_EQ(actual.height, expected.height) << what;
    EXPECT_FLOAT_EQ(actual.stanceWidth, expected.stanceWidth) << what;
    EXPECT_FLOAT_EQ(actual.stanceOffsetY, expected.stanceOffsetY) << what;
    EXPECT_FLOAT_EQ(actual.maxUpAngle, expected.maxUpAngle) << what;
    EXPECT_FLOAT_EQ(actual.centerOffsetX, expected.centerOffsetX) << what;
    EXPECT_EQ(actual.eyeSwatch.x, expected.eyeSwatch.x) << what;
    EXPECT_EQ(actual.eyeSwatch.y, expected.eyeSwatch.y) << what;
}

TEST_F(LevelmanDocuments, ARecordWithoutAPaletteTakesTheDocumentsAndAPaletteIsTruncated)
{
    // Both entries carry a mass because a missing one would stop the reading before the palette
    // counts.
    auto settings = family("<Levelman><Number>1</Number><Mass>2</Mass></Levelman>"
                           "<Levelman><Number>2</Number><Mass>2</Mass><Palette>12.7 -1.5</Palette></Levelman>");
    EXPECT_EQ(settings->getPalette("levelman_1_1").x, 15);
    EXPECT_EQ(settings->getPalette("levelman_1_1").y, 1);
    EXPECT_EQ(settings->getPalette("levelman_1_2").x, 12);
    // Truncation goes toward zero: -1.5 becomes -1, where rounding down would give -2. Likewise
    // 12.7 becomes 12.
    EXPECT_EQ(settings->getPalette("levelman_1_2").y, -1);
}

// A damaged document may hold a palette beyond any int (or not a number at all): converting it was
// undefined; it reads as 0 and the log says so.
TEST_F(LevelmanDocuments, APaletteBeyondAnyWholeNumberReadsAsZeroAndIsLogged)
{
    const size_t before = countLogLinesHolding("Palette value is out of range");
    auto settings = family("<Levelman><Number>1</Number><Mass>2</Mass><Palette>inf 3e12</Palette></Levelman>"
                           "<Levelman><Number>2</Number><Mass>2</Mass><Palette>nan 4</Palette></Levelman>");
    EXPECT_EQ(settings->getPalette("levelman_1_1").x, 0);
    EXPECT_EQ(settings->getPalette("levelman_1_1").y, 0);
    EXPECT_EQ(settings->getPalette("levelman_1_2").x, 0);
    EXPECT_EQ(settings->getPalette("levelman_1_2").y, 4);
    // Three values are out of range, each with its own log line: inf and 3e12 in the first record
    // and nan in the second. The 4 beside nan converts normally, so one bad component doesn't
    // spoil the other.
    EXPECT_EQ(countLogLinesHolding("Palette value is out of range"), before + 3);
}

TEST_F(LevelmanDocuments, TheLastBoxDecidesAndAnOffsetOnlyInTheFirstStays)
{
    const struct {
        const char* what;
        const char* boxes;
        float width, height, offset;
    } cases[] = {
        {"no box", "", 0, 0, 0},
        {"one box", "<Box><Height>3</Height><Width>2</Width><Horizontal_Offset>0.5</Horizontal_Offset></Box>", 2, 3,
         0.5f},
        {"two boxes, the second without an offset",
         "<Box><Height>3</Height><Width>2</Width><Horizontal_Offset>0.5</Horizontal_Offset></Box>"
         "<Box><Height>5</Height><Width>4</Width></Box>",
         4, 5, 0.5f},
        {"two boxes with offsets",
         "<Box><Height>3</Height><Width>2</Width><Horizontal_Offset>0.5</Horizontal_Offset></Box>"
         "<Box><Height>5</Height><Width>4</Width><Horizontal_Offset>-1</Horizontal_Offset></Box>",
         4, 5, -1},
    };
    for (const auto& test : cases) {
        auto settings = family(std::string("<Levelman><Number>1</Number><Mass>2</Mass>") + test.boxes + "</Levelman>");
        // The size is width by height although the documents write the height first. The
        // horizontal offset doesn't move the box: its position stays at 0, and the offset has its
        // own getter.
        const Rectanglef box = settings->getBox("levelman_1_1");
        EXPECT_FLOAT_EQ(box.position.x, 0) << test.what;
        EXPECT_FLOAT_EQ(box.position.y, 0) << test.what;
        EXPECT_FLOAT_EQ(box.size.x, test.width) << test.what;
        EXPECT_FLOAT_EQ(box.size.y, test.height) << test.what;
        // The offset carries over from box to box: with 0.5 in the first and none in the second,
        // the result is 4 by 5 with 0.5 still in place.
        EXPECT_FLOAT_EQ(settings->getHorizontalOffset("levelman_1_1"), test.offset) << test.what;
    }
}

TEST_F(LevelmanDocuments, EyesStartFromTheLevelManShapeAndTheLastElementDecides)
{
    // Each expected shape is this start shape with one member changed. In the case with two
    // elements the second starts from it afresh, so the width of 0.8 is gone and only the height
    // of 1.1 differs, unlike a box's offset, which survives a later box.
    const EyeShape base = EyeShape::makeLevelMan();
    EyeShape wide = base;
    wide.width = 0.8f;
    EyeShape tall = base;
    tall.height = 1.1f;
    const struct {
        const char* what;
        const char* eyes;
        EyeShape expected;
    } cases[] = {
        {"no eyes", "", base},
        {"only a width", "<Eyes><Width>0.8</Width></Eyes>", wide},
        {"two elements: the first's width is lost", "<Eyes><Width>0.8</Width></Eyes><Eyes><Height>1.1</Height></Eyes>",
         tall},
    };
    for (const auto& test : cases) {
        auto settings = family(std::string("<Levelman><Number>1</Number><Mass>2</Mass>") + test.eyes + "</Levelman>");
        expectShape(settings->getEyeShape("levelman_1_1"), test.expected, test.what);
    }
}

TEST_F(LevelmanDocuments, EveryChildOfTheEyesReachesItsMemberAndTheSwatchesStay)
{
    // The children hold 1 to 18 in document order, so each value identifies its child.
    auto settings = family("<Levelman><Number>1</Number><Mass>2</Mass><Eyes>"
                           "<Width>1</Width><Height>2</Height><Stance_Offset_X>3</Stance_Offset_X>"
                           "<Stance_Offset_Y>4</Stance_Offset_Y><Stance_Width>5</Stance_Width>"
                           "<Stance_Offset_Focused_X>6</Stance_Offset_Focused_X>"
                           "<Anomaly_Left_Width>7</Anomaly_Left_Width><Anomaly_Left_Height>8</Anomaly_Left_Height>"
                           "<Anomaly_Right_Width>9</Anomaly_Right_Width><Anomaly_Right_Height>10</Anomaly_Right_Height>"
                           "<Anomaly_Left_Offset_X>11</Anomaly_Left_Offset_X>"
                           "<Anomaly_Left_Offset_Y>12</Anomaly_Left_Offset_Y>"
                           "<Anomaly_Right_Offset_X>13</Anomaly_Right_Offset_X>"
                           "<Anomaly_Right_Offset_Y>14</Anomaly_Right_Offset_Y>"
                           "<Max_Up_Angle>15</Max_Up_Angle><Max_Down_Angle>16</Max_Down_Angle>"
                           "<Center_Offset_X>17</Center_Offset_X><Center_Offset_Y>18</Center_Offset_Y>"
                           "<Eye_Swatch>3 3</Eye_Swatch></Eyes></Levelman>");
    const EyeShape shape = settings->getEyeShape("levelman_1_1");
    // This order must match the document above, since the loop derives the expected value from the
    // index: stanceWidth at index 4 must hold 5. Two members swapped by the reader would fail at
    // both places.
    const float members[] = {shape.width,
                             shape.height,
                             shape.stanceOffsetX,
                             shape.stanceOffsetY,
                             shape.stanceWidth,
                             shape.stanceOffsetFocusedX,
                             shape.anomalyLeftWidth,
                             shape.anomalyLeftHeight,
                             shape.anomalyRightWidth,
                             shape.anomalyRightHeight,
                             shape.anomalyLeftOffsetX,
                             shape.anomalyLeftOffsetY,
                             shape.anomalyRightOffsetX,
                             shape.anomalyRightOffsetY,
                             shape.maxUpAngle,
                             shape.maxDownAngle,
                             shape.centerOffsetX,
                             shape.centerOffsetY};
    for (size_t i = 0; i < std::size(members); ++i) {
        EXPECT_FLOAT_EQ(members[i], static_cast<float>(i + 1)) << "member " << i;
    }
    const EyeShape base = EyeShape::makeLevelMan();
    // The document gives an Eye_Swatch of 3 3, yet the swatch is expected to equal the start
    // shape's.
    EXPECT_EQ(shape.eyeSwatch.x, base.eyeSwatch.x);
    EXPECT_EQ(shape.eyeSwatch.y, base.eyeSwatch.y);
    EXPECT_EQ(shape.secondSwatch.x, base.secondSwatch.x);
    EXPECT_EQ(shape.secondSwatch.y, base.secondSwatch.y);
}

TEST_F(LevelmanDocuments, RecordNamesComeFromTheFamilyAndTheNumbers)
{
    const struct {
        const char* family;
        const char* first;
        const char* second;
    } cases[] = {{"0", "secretman_1", "secretman_2"}, {"3", "levelman_3_1", "levelman_3_2"}};
    // Family 0 selects the secretman prefix and leaves the family out of the name; family 3 gives
    // levelman_3_ followed by the number. The masses 4 and 5 show that each name leads to its own
    // entry.
    for (const auto& test : cases) {
        auto settings = load(std::string("<LevelmanSettings><Family>") + test.family +
                             "</Family><Palette>1 1</Palette>"
                             "<Levelman><Number>1</Number><Mass>4</Mass></Levelman>"
                             "<Levelman><Number>2</Number><Mass>5</Mass></Levelman></LevelmanSettings>");
        EXPECT_EQ(settings->getRecordCount(), 2u) << test.family;
        EXPECT_FLOAT_EQ(settings->getMass(test.first), 4) << test.family;
        EXPECT_FLOAT_EQ(settings->getMass(test.second), 5) << test.family;
    }
}

TEST_F(LevelmanDocuments, ATwiceUsedNumberLeavesTheLaterRecord)
{
    auto settings = family("<Levelman><Number>1</Number><Mass>4</Mass></Levelman>"
                           "<Levelman><Number>1</Number><Mass>5</Mass></Levelman>");
    // Both entries produce the name levelman_1_1, so the second replaces the first instead of
    // adding a record.
    EXPECT_EQ(settings->getRecordCount(), 1u);
    EXPECT_FLOAT_EQ(settings->getMass("levelman_1_1"), 5);
}

// The failure is sticky: the first record keeps what it read before its missing mass, and the two
// after it read nothing and share the name of number 0.
TEST_F(LevelmanDocuments, AMissingMassInTheFirstOfThreeLeavesOneRecordOfNumberZeroAfterIt)
{
    auto settings = family("<Levelman><Number>1</Number><Box><Height>3</Height><Width>2</Width></Box></Levelman>"
                           "<Levelman><Number>2</Number><Mass>5</Mass></Levelman>"
                           "<Levelman><Number>3</Number><Mass>6</Mass></Levelman>");
    // Three entries give two names: levelman_1_1, and levelman_1_0 for both entries after the
    // failure, where one takes the other's place.
    EXPECT_EQ(settings->getRecordCount(), 2u);
    EXPECT_FLOAT_EQ(settings->getMass("levelman_1_1"), 0);
    EXPECT_FLOAT_EQ(settings->getBox("levelman_1_1").size.x, 0) << "the box comes after the failure";
    // The document's palette was read before the failure, so even an entry that read nothing of
    // its own starts with it.
    EXPECT_EQ(settings->getPalette("levelman_1_0").x, 15) << "the document's palette stays";
    EXPECT_FLOAT_EQ(settings->getMass("levelman_1_0"), 0);
}

TEST_F(LevelmanDocuments, FailuresBeforeTheEntriesLeaveTheTableEmpty)
{
    // The first three documents each contain a complete entry, so an empty table can only come
    // from the failure ahead of it. The family and both palette numbers are thus required before
    // any entry is read.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"no root", "<Other><Family>1</Family><Palette>1 1</Palette><Levelman><Number>1</Number>"
                    "<Mass>1</Mass></Levelman></Other>"},
        {"no family", "<LevelmanSettings><Palette>1 1</Palette><Levelman><Number>1</Number><Mass>1</Mass>"
                      "</Levelman></LevelmanSettings>"},
        {"a palette of one number", "<LevelmanSettings><Family>1</Family><Palette>1</Palette><Levelman>"
                                    "<Number>1</Number><Mass>1</Mass></Levelman></LevelmanSettings>"},
        {"no XML", "Family 1"},
        {"an empty file", ""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(load(test.text)->getRecordCount(), 0u) << test.what;
    }
    // A document that doesn't exist still gives a usable object with an empty table; the
    // constructor doesn't throw.
    EXPECT_EQ(LevelmanSettings("missing").getRecordCount(), 0u) << "a missing file";
}

TEST_F(LevelmanDocuments, AnUnknownRecordAnswersAsTheDefaultRecordAndIsLoggedOnce)
{
    // The one known record has a mass of 4 and a palette of 3 3, so an answer taken from it by
    // mistake would show.
    auto settings = family("<Levelman><Number>1</Number><Mass>4</Mass><Palette>3 3</Palette></Levelman>");
    const size_t before = countLogLinesHolding("levelman_9_9");
    for (int i = 0; i < 2; ++i) {
        expectShape(settings->getEyeShape("levelman_9_9"), EyeShape::makeLevelMan(), "unknown");
        EXPECT_FLOAT_EQ(settings->getBox("levelman_9_9").size.x, 0);
        EXPECT_FLOAT_EQ(settings->getMass("levelman_9_9"), 0);
        // An unknown record gives 0 here, not the document's 15: the document's palette reaches
        // only records made from entries.
        EXPECT_EQ(settings->getPalette("levelman_9_9").x, 0);
        EXPECT_FLOAT_EQ(settings->getHorizontalOffset("levelman_9_9"), 0);
    }
    // The loop makes ten lookups, five getters twice, and they add one line together, so the
    // logging is once per name and not per getter.
    EXPECT_EQ(countLogLinesHolding("levelman_9_9"), before + 1);
}

// The committed documents the level men and secret men of the demo world read.
TEST(LevelmanShippedDocuments, TheFamilyAndTheSecretMenHoldTheirRecords)
{
    // This test has no fixture, so it saves and restores the root by itself.
    const std::string previousRoot = getRootDirectory();
    setRootDirectory(std::string("file:") + PIMLOX_SOURCE_DIR + "/data");
    LevelmanSettings family("family_1");
    LevelmanSettings secret("secretmen");
    TotemSettings totem("totemsettings");
    // The root goes back before the first check, so the ASSERT further down can't return with it
    // still changed. This relies on the constructors having read their documents already.
    setRootDirectory(previousRoot);
    EXPECT_EQ(family.getRecordCount(), 3u);
    for (const char* name : {"levelman_1_1", "levelman_1_2", "levelman_1_3"}) {
        // An unknown name answers with 0, so a value above 0 also proves that the record exists
        // under this name.
        EXPECT_GT(family.getMass(name), 0) << name;
        EXPECT_GT(family.getBox(name).size.y, 0) << name;
    }
    EXPECT_EQ(secret.getRecordCount(), 2u);
    for (const char* name : {"secretman_1", "secretman_2"}) {
        EXPECT_GT(secret.getMass(name), 0) << name;
    }
    // An ASSERT, because the next line reads entries 0 and 2.
    ASSERT_EQ(totem.getEntryCount(), 3u);
    EXPECT_LT(totem.getEyeShape(2).width, totem.getEyeShape(0).width) << "round small eyes on top, wide ones below";
}

// The content manager builds each document once through the registered loaders and owns it.
TEST_F(LevelmanDocuments, TheContentManagerBuildsEachDocumentOnceThroughTheLoaders)
{
    std::ofstream(folder.path() / "content" / "levelmen" / "family_2.xml", std::ios::binary)
        << "<LevelmanSettings><Family>2</Family><Palette>1 1</Palette><Levelman><Number>1</Number><Mass>3</Mass>"
           "</Levelman></LevelmanSettings>";
    // SetUp creates only the levelmen folder, so the totem folder has to be made before its
    // document is written.
    std::filesystem::create_directories(folder.path() / "content" / "totem");
    std::ofstream(folder.path() / "content" / "totem" / "totemsettings.xml", std::ios::binary)
        << "<TotemSettings><Totem/><Totem/></TotemSettings>";
    // The manager builds documents through these loaders, so they are registered before the first
    // request.
    registerSettingsDocumentLoaders();
    ContentManager& content = ContentManager::getInstance();
    LevelmanSettings* first = content.getLevelManSettings("family_2");
    ASSERT_NE(first, nullptr);
    // The same pointer shows that the second request returned the document already built. The
    // manager owns it, so the test must not delete it.
    EXPECT_EQ(content.getLevelManSettings("family_2"), first);
    EXPECT_FLOAT_EQ(first->getMass("levelman_2_1"), 3);
    TotemSettings* totem = content.getTotemSettings("totemsettings");
    ASSERT_NE(totem, nullptr);
    EXPECT_EQ(totem->getEntryCount(), 2u);
    EXPECT_EQ(content.getTotemSettings("totemsettings"), totem);
}

// The server side reads a record's body and eyes through the catalogue; a record the document lacks
// says so and gives the default body with the level man's eyes.
TEST_F(LevelmanDocuments, TheServersLookupTakesTheBodyAndEyesAndTellsAMissingRecord)
{
    std::ofstream(folder.path() / "content" / "levelmen" / "family_3.xml", std::ios::binary)
        << "<LevelmanSettings><Family>3</Family><Palette>1 "
           "1</Palette><Levelman><Number>1</Number><Mass>2</Mass>"
           "<Box><Height>8</Height><Width>5</Width><Horizontal_Offset>0.5</Horizontal_Offset></Box>"
           "<Eyes><Width>0.9</Width><Stance_Width>1.7</Stance_Width></Eyes></Levelman></LevelmanSettings>";
    registerSettingsDocumentLoaders();
    LevelManRecord record;
    ASSERT_TRUE(findLevelmanRecord("family_3", "levelman_3_1", record));
    // The size is (width, height), so the document's height of 8 ends up in y.
    EXPECT_EQ(record.size, Vector2(5.0f, 8.0f));
    EXPECT_FLOAT_EQ(record.mass, 2.0f);
    EXPECT_FLOAT_EQ(record.horizontalOffset, 0.5f);
    // The eye values are a flat array in message order, which differs from the order of the
    // document's children: width is at 17, stance width at 16 and height at 10. The height isn't
    // in the document, so it keeps the level man's value.
    EXPECT_FLOAT_EQ(record.eyeShape[17], 0.9f);
    EXPECT_FLOAT_EQ(record.eyeShape[16], 1.7f);
    EXPECT_FLOAT_EQ(record.eyeShape[10], EyeShape::makeLevelMan().height);

    // The record filled above is passed again on purpose: a failed lookup must overwrite the 5 by
    // 8 size, the mass of 2 and the eyes, not leave them standing.
    EXPECT_FALSE(findLevelmanRecord("family_3", "levelman_3_2", record));
    EXPECT_EQ(record.size, Vector2());
    EXPECT_EQ(record.mass, 0.0f);
    EXPECT_EQ(record.eyeShape, eyeShapeMessageValues(EyeShape::makeLevelMan()));
}

} // namespace
