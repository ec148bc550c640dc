/*
 * Writes small totem XML documents below a temporary root directory, loads them through
 * TotemSettings and compares the eye shapes that come back. The fixture makes its own folder the
 * root directory before a test and puts the earlier root back afterwards; load() both writes the
 * document and constructs the settings from it. Expected values are the numbers in the XML or
 * those of EyeShape::makeBouncer(), which fill in what a document leaves out.
 */
#include "Client/TotemSettings.h"

#include "Foundation/RootDirectory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A game root of its own whose totem document the tests write.
class TotemDocuments : public testing::Test
{
protected:
    void SetUp() override
    {
        // The root directory outlives the fixture, so the old one has to be read before the next
        // line overwrites it; TearDown restores it for whatever test runs next.
        previousRoot = getRootDirectory();
        setRootDirectory("file:" + folder.path().string());
        std::filesystem::create_directories(folder.path() / "content" / "totem");
    }

    void TearDown() override { setRootDirectory(previousRoot); }

    std::unique_ptr<TotemSettings> load(const std::string& totems)
    {
        // The stream is a temporary that closes at the end of this statement, so the whole
        // document is on disk before the constructor below reads it.
        std::ofstream(folder.path() / "content" / "totem" / "test.xml", std::ios::binary)
            << "<TotemSettings>" << totems << "</TotemSettings>";
        return std::make_unique<TotemSettings>("test");
    }

    TestSupport::TempDir folder;
    std::string previousRoot;
};

std::string eyesOfWidth(const char* width)
{
    return std::string("<Totem><Eyes><Width>") + width + "</Width></Eyes></Totem>";
}

TEST_F(TotemDocuments, EntriesAreCountedFromTheLastElement)
{
    auto settings = load(eyesOfWidth("1") + eyesOfWidth("2") + eyesOfWidth("3"));
    ASSERT_EQ(settings->getEntryCount(), 3u);
    EXPECT_FLOAT_EQ(settings->getEyeShape(0).width, 3);
    EXPECT_FLOAT_EQ(settings->getEyeShape(1).width, 2);
    EXPECT_FLOAT_EQ(settings->getEyeShape(2).width, 1);
}

TEST_F(TotemDocuments, EachEntryStartsFromTheBouncerEyes)
{
    const EyeShape bouncer = EyeShape::makeBouncer();
    // In document order: an empty totem, one of width 0.9, one with two Eyes elements. Counted
    // from the end they are indices 2, 1 and 0.
    auto settings = load("<Totem/>" + eyesOfWidth("0.9") +
                         "<Totem><Eyes><Width>0.5</Width></Eyes><Eyes><Height>2</Height></Eyes></Totem>");
    ASSERT_EQ(settings->getEntryCount(), 3u);
    const EyeShape twice = settings->getEyeShape(0);
    EXPECT_FLOAT_EQ(twice.height, 2) << "the second element decides";
    EXPECT_FLOAT_EQ(twice.width, bouncer.width) << "starting again from the bouncer eyes";
    const EyeShape wide = settings->getEyeShape(1);
    EXPECT_FLOAT_EQ(wide.width, 0.9f);
    // The XML gives nothing but a width here, so 1.7 does not come from the document.
    EXPECT_FLOAT_EQ(wide.stanceOffsetFocusedX, 1.7f);
    EXPECT_FLOAT_EQ(wide.height, bouncer.height);
    const EyeShape none = settings->getEyeShape(2);
    EXPECT_FLOAT_EQ(none.width, bouncer.width) << "a totem without eyes keeps its place";
    EXPECT_EQ(none.eyeSwatch.x, bouncer.eyeSwatch.x);
    EXPECT_EQ(none.eyeSwatch.y, bouncer.eyeSwatch.y);
}

// "Height" is looked up before "Width": an element in it zeroes the height and fails the document, so
// the width keeps the bouncer's, and the later entry is still appended with the bouncer eyes.
TEST_F(TotemDocuments, AChildHoldingAnElementFailsTheRestOfTheDocument)
{
    const EyeShape bouncer = EyeShape::makeBouncer();
    auto settings = load("<Totem><Eyes><Anomaly_Left_Height>0.3</Anomaly_Left_Height><Height><x/></Height>"
                         "<Width>2</Width></Eyes></Totem>" +
                         eyesOfWidth("4"));
    ASSERT_EQ(settings->getEntryCount(), 2u);
    const EyeShape failed = settings->getEyeShape(1);
    EXPECT_FLOAT_EQ(failed.anomalyLeftHeight, 0.3f) << "read before the failure";
    EXPECT_FLOAT_EQ(failed.height, 0);
    EXPECT_FLOAT_EQ(failed.width, bouncer.width);
    EXPECT_FLOAT_EQ(settings->getEyeShape(0).width, bouncer.width);
}

TEST_F(TotemDocuments, AMissingRootOrFileLeavesNoEntriesAndEveryIndexGivesTheBouncerEyes)
{
    // The three totems sit under another root element, so none of them may be counted.
    std::ofstream(folder.path() / "content" / "totem" / "rootless.xml", std::ios::binary)
        << "<Other><Totem/><Totem/><Totem/></Other>";
    const TotemSettings rootless("rootless");
    const TotemSettings missing("missing");
    EXPECT_EQ(rootless.getEntryCount(), 0u);
    EXPECT_EQ(missing.getEntryCount(), 0u);
    auto settings = load(eyesOfWidth("3"));
    // With one entry, 0 is the sole valid index: -1 lies below it and 1 is the first past the end.
    // The missing document has no valid index at all.
    for (int32_t index : {-1, 1, 2, 1000}) {
        EXPECT_FLOAT_EQ(settings->getEyeShape(index).width, EyeShape::makeBouncer().width) << index;
        EXPECT_FLOAT_EQ(missing.getEyeShape(index).width, EyeShape::makeBouncer().width) << index;
    }
}

} // namespace
