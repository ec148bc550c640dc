/*
 * Runs the menu layout reader on small XML documents and checks what it reports. The fixture's
 * read method stores a document as a layout file, has it read into a recording callback and
 * returns that callback. Its calls are one line of text each, with element, text and cursor
 * position, and its records hold the attributes as they stood at each call. The first tests
 * compare the calls, the later ones look into the records.
 */
#include "Menus/MenuXmlReader.h"

#include "RecordingLayoutCallback.h"

#include "../Foundation/EngineFilesFixture.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MenusTest::RecordingLayoutCallback;
using Calls = std::vector<std::string>;

class MenuXmlReaderTest : public FoundationTest::EngineFilesTest
{
protected:
    // Each document gets a new name, layout0, layout1 and so on, so several reads in one test do
    // not overwrite each other's files. The callback is returned by value once reading is over, so
    // the result does not depend on the file or the reader.
    RecordingLayoutCallback read(const std::string& document)
    {
        const std::string name = "layout" + std::to_string(counter++);
        writeBytes("content/menus/" + name + ".xml", std::vector<uint8_t>(document.begin(), document.end()));
        RecordingLayoutCallback callback;
        MenuXmlReader::read(name, &callback);
        return callback;
    }

    int counter = 0;
};

TEST_F(MenuXmlReaderTest, TracesEachDocumentInOrder)
{
    // Where a document sets nothing, the expected lines show the text "lorem ipsum", a start at
    // 0,0 and a step of 0.10 per advancing element. Attribute errors have no call of their own: a
    // pending error takes the place of the next text attribute that is applied. A bad halign comes
    // before "text" in byte order and so shows in its own element, while a bad valign comes after
    // it and waits for a later element that has a text.
    const struct
    {
        const char* what;
        // With itemheight 0.1 and leading 0.05 each step is 0.15, so the buttons stand at 0.20,
        // 0.35 and 0.50. The model is placed at 0.65 without advancing, the text after it stands
        // at 0.65 too, and the closing call sees 0.80.
        const char* document;
        // Children start at their parent's position and their steps are not carried back. The
        // three texts of a toggle run from 0.00 to 0.20, yet the slider after it is at 0.00 again.
        // In the same way the two children let through from the mac button stand at 0.00 and 0.10,
        // and the next sibling starts at 0.00.
        Calls calls;
    } cases[] = {
        {"a bad halign, applied before the text, replaces it",
         R"(<button text="Play" halign="middle"/>)",
         {"button unknown horizontalAlignment: middle @0.00,0.00"}},
        {"a bad valign, applied after the text, shows in the next element's own text",
         R"(<m><button text="Play" valign="up"/><button tag="x"/><button text="Quit"/></m>)",
         {"other:m lorem ipsum @0.00,0.00", "button Play @0.00,0.00", "button lorem ipsum @0.00,0.10",
          "button unknown verticalAlignment: up @0.00,0.20", "otherEnd:m lorem ipsum @0.00,0.30"}},
        {"an unknown attribute names itself whatever the text says",
         R"(<text text="Hello" colour="ff0000"/>)",
         {"text Error: unknown parameter: colour @0.00,0.00"}},
        {"attributes apply in byte order of their names: upper case before \"text\"",
         R"(<button text="Play" Zoom="2"/>)",
         {"button Error: unknown parameter: Zoom @0.00,0.00"}},
        {"three buttons move the cursor by itemheight + leading; spacing does not",
         R"(<m position="0.5,0.2" itemheight="0.1" leading="0.05" spacing="3"><button text="a"/><button text="b"/>)"
         R"(<button text="c"/><model/><text text="d"/></m>)",
         {"other:m lorem ipsum @0.50,0.20", "button a @0.50,0.20", "button b @0.50,0.35",
          "button c @0.50,0.50", "model lorem ipsum @0.50,0.65", "text d @0.50,0.65",
          "otherEnd:m lorem ipsum @0.50,0.80"}},
        {"a credit advances, a sprite does not",
         R"(<m><credit text="r"/><sprite text="s"/><credit text="t"/></m>)",
         {"other:m lorem ipsum @0.00,0.00", "credit r @0.00,0.00", "sprite s @0.00,0.10",
          "credit t @0.00,0.10", "otherEnd:m lorem ipsum @0.00,0.20"}},
        {"a button's own position does not move its siblings' start",
         R"(<m><button text="a" position="0.3,0.6"/><button text="b"/></m>)",
         {"other:m lorem ipsum @0.00,0.00", "button a @0.30,0.60", "button b @0.00,0.10",
          "otherEnd:m lorem ipsum @0.00,0.20"}},
        {"a toggle of three options, and a slider with its label",
         R"(<m><toggle><text text="a"/><text text="b"/><text text="c"/></toggle><slider><text text="v"/></slider></m>)",
         {"other:m lorem ipsum @0.00,0.00", "toggle lorem ipsum @0.00,0.00", "toggleBegin",
          "text a @0.00,0.00", "text b @0.00,0.10", "text c @0.00,0.20", "toggleEnd",
          "slider lorem ipsum @0.00,0.00", "sliderBegin", "text v @0.00,0.00", "sliderEnd",
          "otherEnd:m lorem ipsum @0.00,0.00"}},
        {"another platform's block is skipped unless a child names windows or no platform",
         R"(<m><button os="mac" text="a"><button text="b"/><button os="windows" text="c"/><button os="" text="d"/>)"
         R"(</button><toggle os="linux"><text text="e"/></toggle><slider os="ps3"/><button os="windows" text="f"/></m>)",
         {"other:m lorem ipsum @0.00,0.00", "button c @0.00,0.00", "button d @0.00,0.10",
          "button f @0.00,0.00", "otherEnd:m lorem ipsum @0.00,0.10"}},
        {"the other elements: music, theme and an unknown name",
         R"(<music name="w2l1"/><theme name="disco"/><party name="p"/>)",
         {"music lorem ipsum @0.00,0.00", "theme lorem ipsum @0.00,0.00",
          "other:party lorem ipsum @0.00,0.00", "otherEnd:party lorem ipsum @0.00,0.00"}},
        {"a declaration, comments and text content are passed over, the rest reads in full",
         "<?xml version=\"1.0\"?><!-- menu --><m text=\"r\"><!-- first --><button text=\"a\"/>words"
         "<button><text text=\"c\"/></button></m>",
         {"other:m r @0.00,0.00", "button a @0.00,0.00", "button r @0.00,0.10", "text c @0.00,0.10",
          "otherEnd:m r @0.00,0.20"}},
        {"an empty document", "", {}},
        {"a document that is not XML", "just words, no elements", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole list is compared, so an extra call, a lost one or a change of order fails the
        // case as much as a wrong text does.
        EXPECT_EQ(read(c.document).calls, c.calls);
    }
}

TEST_F(MenuXmlReaderTest, AMissingDocumentOrANameOutsideTheMenusFolderMakesNoCall)
{
    // These files exist so that a name that reached them would produce a call for the element b.
    // An empty list then shows that the name was refused, not that there was nothing to open.
    writeBytes("content/secret.xml", {'<', 'b', '/', '>'});
    writeBytes("content/menus/sub/inner.xml", {'<', 'b', '/', '>'});
    // The names go up with slashes, down into a subfolder and up with backslashes; the empty name
    // and the missing layout must end the same way.
    for (const char* name : {"nosuchmenu", "../secret", "sub/inner", "", "a\\..\\..\\secret"}) {
        SCOPED_TRACE(name);
        RecordingLayoutCallback callback;
        MenuXmlReader::read(name, &callback);
        EXPECT_TRUE(callback.calls.empty());
    }
    // There is a folder of this name but no layout, so the read has to end before it needs the
    // callback, which is null.
    MenuXmlReader::read("sub", nullptr);
}

// The detector has no table here, so every layout it checks counts as changed data.
TEST_F(MenuXmlReaderTest, OnlyALayoutThatOpensIsCheckedAgainstTheShippedData)
{
    // A layout opened earlier in the process may have set the flag already, and then the first
    // expectation below could not hold.
    if (CheatDetector::getInstance().isDataModified()) {
        GTEST_SKIP() << "an earlier test of this process marked the data modified for good";
    }
    RecordingLayoutCallback callback;
    MenuXmlReader::read("nosuchmenu", &callback);
    // The order matters: the flag does not go back, so the missing layout has to be tried before
    // the one that opens.
    EXPECT_FALSE(CheatDetector::getInstance().isDataModified());
    read("<menu/>");
    EXPECT_TRUE(CheatDetector::getInstance().isDataModified());
}

TEST_F(MenuXmlReaderTest, ParsesEachValueSyntax)
{
    using Check = bool (*)(const MenuXmlAttributes&);
    // Each row puts its attributes on one sprite and checks the record with a lambda, which
    // captures nothing and so converts to the plain function pointer. A single number fills both
    // axes and empty pieces are dropped, so ",1,,2," reads as 1,2. With three numbers the two
    // pairs differ: position uses the first for both axes, giving 1,1, while scale keeps the first
    // two, giving 1,3.
    const struct
    {
        const char* attributes;
        Check check;
    } cases[] = {
        {R"(position="0.5")", [](const MenuXmlAttributes& a) { return a.position == Vector2(0.5f, 0.5f); }},
        {R"(position="1,2")", [](const MenuXmlAttributes& a) { return a.position == Vector2(1.0f, 2.0f); }},
        {R"(position=",1,,2,")",
         [](const MenuXmlAttributes& a) { return a.position == Vector2(1.0f, 2.0f); }},
        {R"(position="1,2,3")", [](const MenuXmlAttributes& a) { return a.position == Vector2(1.0f, 1.0f); }},
        {R"(position="")", [](const MenuXmlAttributes& a) { return a.position == Vector2(0.0f, 0.0f); }},
        {R"(position=",,")", [](const MenuXmlAttributes& a) { return a.position == Vector2(0.0f, 0.0f); }},
        {R"(position="x,y")", [](const MenuXmlAttributes& a) { return a.position == Vector2(0.0f, 0.0f); }},
        {R"(scale="2")", [](const MenuXmlAttributes& a) { return a.scale == Vector2(2.0f, 2.0f); }},
        {R"(scale="1,3")", [](const MenuXmlAttributes& a) { return a.scale == Vector2(1.0f, 3.0f); }},
        {R"(scale="1,3,5")", [](const MenuXmlAttributes& a) { return a.scale == Vector2(1.0f, 3.0f); }},
        {R"(itemheight="  0.25cm")", [](const MenuXmlAttributes& a) { return a.itemheight == 0.25f; }},
        {R"(leading="none")", [](const MenuXmlAttributes& a) { return a.leading == 0.0f; }},
        {R"(minValue="-2" maxValue="1e1" width="0.5" height=".1" zDepth="3" spacing="0.02")",
         [](const MenuXmlAttributes& a) {
             // Numbers are compared exactly, so the parser must arrive at the same floats as the
             // literals. The rows before show that leading blanks and a trailing unit are passed
             // over and that a word reads as 0.
             return a.minValue == -2.0f && a.maxValue == 10.0f && a.width == 0.5f && a.height == 0.1f &&
                    a.zDepth == 3.0f && a.spacing == 0.02f;
         }},
        {R"(color="ff8000")",
         [](const MenuXmlAttributes& a) {
             // Each channel is two hex digits over 255: ff gives 1, 80 gives 128/255 and 00 gives
             // 0.
             return a.color.getX() == 1.0f && a.color.getY() == 128.0f / 255.0f && a.color.getZ() == 0.0f;
         }},
        {R"(highlight="00ff" color2nd="zz10")",
         [](const MenuXmlAttributes& a) {
             // A missing pair, as the blue of "00ff", counts as 0. An unreadable pair also gives 0
             // and does not stop the next one: "zz10" still has 16/255 as its green.
             return a.highlight.getX() == 0.0f && a.highlight.getY() == 1.0f && a.highlight.getZ() == 0.0f &&
                    a.color2nd.getX() == 0.0f && a.color2nd.getY() == 16.0f / 255.0f;
         }},
        {R"(activetracks="0,x,3")",
         [](const MenuXmlAttributes& a) {
             // In an integer list an unreadable piece is left out, not turned into 0 as it is in a
             // position.
             return a.activetracks == std::vector<int32_t>{0, 3};
         }},
        {R"(color1="9,-1,,2" color2=" 4, 99999999999,+5")",
         [](const MenuXmlAttributes& a) {
             // Signs and leading blanks are accepted. The middle number of color2 does not fit 32
             // bits and is dropped, leaving 4 and 5.
             return a.color1 == std::vector<int32_t>{9, -1, 2} && a.color2 == std::vector<int32_t>{4, 5};
         }},
        {R"(halign="left" valign="bottom")",
         [](const MenuXmlAttributes& a) { return a.halign == kAlignLeft && a.valign == kAlignBottom; }},
        {R"(halign="right" valign="top" text2="Name" tag="gotoMenuplay" font="big" name="logo")",
         [](const MenuXmlAttributes& a) {
             return a.halign == kAlignRight && a.valign == kAlignTop && a.text2 == "Name" &&
                    a.tag == "gotoMenuplay" && a.font == "big" && a.name == "logo";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const RecordingLayoutCallback callback = read(std::string("<sprite ") + c.attributes + "/>");
        // A sprite makes a single call with no closing one. The assertion stops the test before
        // the index below could run past the end.
        ASSERT_EQ(callback.records.size(), 1u);
        EXPECT_TRUE(c.check(callback.records[0]));
    }
}

TEST_F(MenuXmlReaderTest, ElementsInheritTheirParentsAndStartFromTheConstants)
{
    // The default is a global that can be written, so it is changed just for this read. It is put
    // back before the first assertion, because a failed assertion leaves the test at once and
    // would pass the changed value on to later tests.
    const float savedHeight = MENU_DEFAULTS_ITEMHEIGHT;
    MENU_DEFAULTS_ITEMHEIGHT = 0.25f;
    const RecordingLayoutCallback callback = read(
        R"(<m color="102030" activetracks="1,2"><g color1="3,4"><theme/></g><sprite activetracks="5"/></m>)");
    MENU_DEFAULTS_ITEMHEIGHT = savedHeight;
    // The six records are m, g, theme, the end of g, sprite and the end of m, which is why the
    // theme is at index 2 and the sprite at 4.
    ASSERT_EQ(callback.records.size(), 6u);
    const MenuXmlAttributes& theme = callback.records[2];
    EXPECT_EQ(theme.font, MENU_DEFAULTS_FONT);
    EXPECT_EQ(theme.text, MENU_DEFAULTS_TEXT);
    EXPECT_EQ(theme.name, MUSIC_MENU_MUSIC);
    EXPECT_EQ(theme.halign, MENU_DEFAULTS_HALIGN);
    EXPECT_EQ(theme.itemheight, 0.25f);
    // The tracks come from m, two levels up, and the colour list below from g, the direct parent.
    EXPECT_EQ(theme.activetracks, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(theme.color1, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(theme.color.getX(), 16.0f / 255.0f);
    EXPECT_EQ(theme.highlight.getX(), MENU_DEFAULTS_HIGHLIGHT_R);
    // The second colour starts as the colour's default, not as an inherited colour.
    EXPECT_EQ(theme.color2nd.getX(), MENU_DEFAULTS_COLOR_R);
    const MenuXmlAttributes& sprite = callback.records[4];
    // An element's own list replaces the inherited one instead of adding to it.
    EXPECT_EQ(sprite.activetracks, (std::vector<int32_t>{5}));
    // What g set ends with g: the sprite is its sibling and must not see the list.
    EXPECT_TRUE(sprite.color1.empty());
}

TEST_F(MenuXmlReaderTest, AnErrorLastsUntilTheNextRead)
{
    // Index 2 is the second button, after m and the first button. Its own attributes are fine, yet
    // it still shows the error of its sibling in place of "b".
    EXPECT_EQ(read(R"(<m><button text="a" halign="x"/><button text="b"/></m>)").calls[2],
              "button unknown horizontalAlignment: x @0.00,0.10");
    EXPECT_EQ(read(R"(<button text="b"/>)").calls, (Calls{"button b @0.00,0.00"}));
}

} // namespace
