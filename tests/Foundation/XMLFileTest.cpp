/*
 * Tests an XML reader that keeps a cursor in a parsed document, together with the Base64 decoder
 * used for encoded element text. A test parses a document from memory or disk, moves the cursor to
 * an element, and reads children or attributes relative to it. A wrong read or move sets a failure
 * flag that stays set, so value and flag are checked together and table rows get a fresh file.
 * Later tests cover damaged and oversized input, including the messages printed for it.
 */
#include "EngineFilesFixture.h"

#include "Foundation/Base64.h"
#include "Foundation/XMLFile.h"

#include "support/PrintCapture.h"

#include "core/PBufferStream.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::unique_ptr<XMLFile> parseText(std::string_view text)
{
    // The stream ends with this function, so the returned file must have taken all it needs while
    // being constructed.
    Ruviv::PBufferStream stream(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return std::make_unique<XMLFile>(stream);
}

// Runs the stream-based decoder on strings. The input is copied by length, so zero bytes within it
// survive.
std::string decode(std::string_view text)
{
    std::istringstream input{std::string(text)};
    std::ostringstream output;
    decodeBase64(input, output);
    return output.str();
}

// Element a has 14 children, the number the count row expects; adding one here changes that row.
// The other element between items 2 and 3 shows that a search by name skips what does not match.
constexpr std::string_view kRecord = "<?xml version='1.0' encoding='UTF-8'?>\n"
                                     "<a><b>2.5</b><n>-17</n><flag>TRUE</flag><off>yes</off>"
                                     "<v>  3   -4.5 </v><v3>1 2 3</v3><v1>7</v1><empty/>"
                                     "<nested><inner>x</inner></nested><blob>TWFu</blob>"
                                     "<item id='1'/><item id='2'/><other/><item id='3'/></a>";

// Each getter on the record under a, whether it fails the file, and what it gives.
struct GetterCase
{
    const char* name;
    std::function<std::string(XMLFile&)> read;
    std::string expected;
    // The failure flag expected after the read, kept apart from the value because a neutral value
    // such as 0 can also be a valid one.
    bool fails;
};

std::string text(float v)
{
    // Default stream formatting drops trailing zeros, so 7.0f reads "7" in the table, where
    // std::to_string would give "7.000000".
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string text(const Vector2& v)
{
    return text(v.x) + "," + text(v.y);
}

// A default stands in only for an absent child, and then the file does not fail. A child that is
// present but holds an element instead of text fails even with a default: nested with default 1
// gives 0. Text that is no number reads as int 0 without failing, while a vector needs exactly two
// numbers, so "1 2 3" and "7" both fail.
const GetterCase kGetterCases[] = {
    {"float present", [](XMLFile& f) { return text(f.getChildFloat("b")); }, "2.5", false},
    {"float absent", [](XMLFile& f) { return text(f.getChildFloat("c")); }, "0", true},
    {"float absent with default", [](XMLFile& f) { return text(f.getChildFloat("c", 7.0f)); }, "7", false},
    {"float present with default", [](XMLFile& f) { return text(f.getChildFloat("b", 7.0f)); }, "2.5", false},
    {"float of a nested element", [](XMLFile& f) { return text(f.getChildFloat("nested")); }, "0", true},
    {"float of a nested element with default",
     [](XMLFile& f) { return text(f.getChildFloat("nested", 1.0f)); }, "0", true},
    {"int", [](XMLFile& f) { return std::to_string(f.getChildInt("n")); }, "-17", false},
    {"int of text", [](XMLFile& f) { return std::to_string(f.getChildInt("flag")); }, "0", false},
    {"int absent with default", [](XMLFile& f) { return std::to_string(f.getChildInt("zz", 5)); }, "5",
     false},
    {"bool TRUE", [](XMLFile& f) { return std::to_string(f.getChildBool("flag")); }, "1", false},
    {"bool yes is not true", [](XMLFile& f) { return std::to_string(f.getChildBool("off")); }, "0", false},
    {"bool absent", [](XMLFile& f) { return std::to_string(f.getChildBool("zz")); }, "0", true},
    {"bool absent with default", [](XMLFile& f) { return std::to_string(f.getChildBool("zz", true)); }, "1",
     false},
    {"text", [](XMLFile& f) { return f.getChildText("b"); }, "2.5", false},
    {"text of an empty element", [](XMLFile& f) { return f.getChildText("empty"); }, "", false},
    {"text absent with default", [](XMLFile& f) { return f.getChildText("zz", "dflt"); }, "dflt", false},
    {"text is case-sensitive", [](XMLFile& f) { return f.getChildText("B"); }, "", true},
    {"vector of two numbers among spaces", [](XMLFile& f) { return text(f.getChildVector2("v")); }, "3,-4.5",
     false},
    {"vector of three numbers", [](XMLFile& f) { return text(f.getChildVector2("v3")); }, "0,0", true},
    {"vector of one number", [](XMLFile& f) { return text(f.getChildVector2("v1")); }, "0,0", true},
    {"vector of an empty element", [](XMLFile& f) { return text(f.getChildVector2("empty")); }, "0,0", true},
    {"vector absent with default", [](XMLFile& f) { return text(f.getChildVector2("zz", Vector2(1, 2))); },
     "1,2", false},
    {"decoded", [](XMLFile& f) { return f.getChildDecoded("blob"); }, "Man", false},
    {"decoded empty", [](XMLFile& f) { return f.getChildDecoded("empty"); }, "", false},
    {"decoded absent", [](XMLFile& f) { return f.getChildDecoded("zz"); }, "", true},
    // An element's value is its name: "inne" gives three bytes, the lone "r" none.
    {"decoded nested element", [](XMLFile& f) { return f.getChildDecoded("nested"); }, "\x8a\x79\xde", false},
    {"has child",
     [](XMLFile& f) { return std::to_string(f.hasChild("nested")) + std::to_string(f.hasChild("q")); }, "10",
     false},
    {"child elements by name in order",
     [](XMLFile& f) {
         std::string ids;
         for (TiXmlNode* item : f.getChildElements("item")) {
             // Attribute returns a null pointer for a missing name, which must not be appended to
             // a string; the items in the record all carry an id.
             ids += item->ToElement()->Attribute("id");
         }
         return ids;
     },
     "123", false},
    {"children count", [](XMLFile& f) { return std::to_string(f.getChildren().size()); }, "14", false},
    {"attribute of a non-element", [](XMLFile& f) { return f.getAttribute("id"); }, "", false},
};

TEST(XMLFile, GettersReadPresentValuesAndFailOnMissingOrWrongOnes)
{
    for (const GetterCase& c : kGetterCases) {
        SCOPED_TRACE(c.name);
        // Parsed anew for each row, since the failure of one row would make the reads of the next
        // ones neutral.
        std::unique_ptr<XMLFile> file = parseText(kRecord);
        ASSERT_FALSE(file->hasFailed());
        ASSERT_NE(file->gotoChild("a"), nullptr);
        // This row needs the cursor on a text node, which gotoChild does not reach by name: the
        // first child of a is b, and b's first child is the text "2.5". The row's own expected
        // values are not consulted, as the loop continues before them.
        if (std::string_view(c.name) == "attribute of a non-element") {
            file->gotoNode(file->getChildren().front()->FirstChild());
            EXPECT_EQ(c.read(*file), "");
            EXPECT_TRUE(file->hasFailed()) << "a text node has no attributes";
            continue;
        }
        EXPECT_EQ(c.read(*file), c.expected);
        EXPECT_EQ(file->hasFailed(), c.fails);
    }
}

TEST(XMLFile, AFailedFileGivesNeutralValuesAndKeepsItsDigest)
{
    std::unique_ptr<XMLFile> file = parseText(kRecord);
    ASSERT_NE(file->gotoChild("a"), nullptr);
    // A move to a missing child is what fails the file; nothing below can clear that, not even
    // going back to the root.
    EXPECT_EQ(file->gotoChild("missing"), nullptr);
    ASSERT_TRUE(file->hasFailed());
    EXPECT_EQ(file->gotoRoot(), nullptr);
    EXPECT_EQ(file->gotoChild("a"), nullptr);
    EXPECT_TRUE(file->getChildElements("item").empty());
    EXPECT_TRUE(file->getChildren().empty());
    EXPECT_FALSE(file->hasChild("b"));
    EXPECT_EQ(file->getChildFloat("b", 3.0f), 3.0f) << "the child counts as missing";
    EXPECT_EQ(file->getChildText("b"), "");
    EXPECT_EQ(file->getChildInt("n"), 0);
    EXPECT_FALSE(file->getChildBool("flag"));
    EXPECT_EQ(file->getChildVector2("v"), Vector2());
    EXPECT_EQ(file->getChildDecoded("blob"), "");
    EXPECT_FALSE(file->hasAttribute("id"));
    EXPECT_TRUE(file->getAttributes().empty());

    // The digest covers the raw bytes of the document and not the parsed tree, so it stays
    // available after the failure.
    Sha1::Digest expected{};
    Sha1::digest(kRecord.data(), kRecord.size(), expected);
    EXPECT_EQ(file->getSha1(), expected);
}

TEST(XMLFile, CursorMovesThroughNestedElementsAndListedNodes)
{
    std::unique_ptr<XMLFile> file = parseText(kRecord);
    ASSERT_NE(file->gotoChild("a"), nullptr);
    // Moves are relative to the cursor: nested is looked up below a, and inner below nested.
    ASSERT_NE(file->gotoChild("nested"), nullptr);
    EXPECT_EQ(file->getChildText("inner"), "x");
    TiXmlNode* root = file->gotoRoot();
    ASSERT_NE(root, nullptr);
    // The root is the document node above a, not the element a itself, which is why a has to be
    // entered again before its items can be listed.
    EXPECT_NE(root->ToDocument(), nullptr);
    file->gotoChild("a");
    const std::vector<TiXmlNode*> items = file->getChildElements("item");
    ASSERT_EQ(items.size(), 3u);
    // A node from an earlier listing is a valid target, so callers can walk a list by moving to
    // its entries; the second item carries id 2.
    ASSERT_EQ(file->gotoNode(items[1]), items[1]);
    EXPECT_EQ(file->getAttributeInt("id"), 2);
    EXPECT_FALSE(file->hasFailed());
    // A null target fails the file, which lets the result of an unsuccessful lookup be passed on
    // unchecked.
    EXPECT_EQ(file->gotoNode(nullptr), nullptr);
    EXPECT_TRUE(file->hasFailed());
}

TEST(XMLFile, AttributesOfTheCurrentElement)
{
    struct Case
    {
        const char* name;
        std::function<std::string(XMLFile&)> read;
        std::string expected;
        bool fails;
    };
    // Asking whether an attribute exists does not fail the file, while reading a missing one does.
    // Only the word true counts as true, in any of the spellings tried, so "12" reads as false
    // without failing. The full listing comes sorted by name and not in document order, with the
    // entities already replaced.
    const Case cases[] = {
        {"present", [](XMLFile& f) { return f.getAttribute("name"); }, "lox", false},
        {"missing", [](XMLFile& f) { return f.getAttribute("nope"); }, "", true},
        {"has present and missing",
         [](XMLFile& f) {
             return std::to_string(f.hasAttribute("name")) + std::to_string(f.hasAttribute("nope"));
         },
         "10", false},
        {"int", [](XMLFile& f) { return std::to_string(f.getAttributeInt("count")); }, "12", false},
        {"int missing", [](XMLFile& f) { return std::to_string(f.getAttributeInt("nope")); }, "0", true},
        {"bool True", [](XMLFile& f) { return std::to_string(f.getAttributeBool("on")); }, "1", false},
        {"bool 1 is not true", [](XMLFile& f) { return std::to_string(f.getAttributeBool("count")); }, "0",
         false},
        {"all by name",
         [](XMLFile& f) {
             std::string all;
             for (const auto& [name, value] : f.getAttributes()) {
                 all += name + "=" + value + ";";
             }
             return all;
         },
         "count=12;name=lox;on=True;quote=a\"b&c;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XMLFile> file =
            parseText("<m name='lox' on='True' count='12' quote='a&quot;b&amp;c'/>");
        ASSERT_NE(file->gotoChild("m"), nullptr);
        EXPECT_EQ(c.read(*file), c.expected);
        EXPECT_EQ(file->hasFailed(), c.fails);
    }
    // A new file has its cursor on the document node. There even hasAttribute fails, unlike the
    // question about a missing attribute of an element above.
    std::unique_ptr<XMLFile> file = parseText("<m name='lox'/>");
    EXPECT_FALSE(file->hasAttribute("name")) << "the document node is no element";
    EXPECT_TRUE(file->hasFailed());
}

TEST(Base64, DecodesGroupsPaddingAndSkipsForeignCharacters)
{
    // Each character carries six bits, and only complete bytes come out: "TWE" holds 18 bits,
    // giving "Ma" with two bits dropped, and a lone "T" gives nothing. The first "=" ends the
    // decoding, so the second group of "TWFu=TWFu" is ignored. The row of zero bytes gives its
    // length, because a view built from the bare literal would end at the first zero.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWE", "Ma"},
        {"TQ", "M"},
        {"T", ""},
        {"", ""},
        {"TWFuTWFu", "ManMan"},
        {"TWFu=TWFu", "Man"},
        {"\n  TW Fu\r\n\tTQ==\n", "ManM"},
        {"TW*Fu!", "Man"},
        {"//79", "\xff\xfe\xfd"},
        {"+/+/", "\xfb\xff\xbf"},
        {"AAAA", std::string_view("\0\0\0", 3)},
    };
    for (const auto& [input, expected] : cases) {
        // PrintToString escapes line breaks and tabs, which would otherwise garble the trace.
        SCOPED_TRACE(testing::Message() << "input=" << testing::PrintToString(std::string(input)));
        EXPECT_EQ(decode(input), expected);
    }
}

TEST(Base64, RoundTripsEveryByteValueEncodedByAnOtherEncoder)
{
    // The encoder here is written for the test only: standard alphabet, "=" padding.
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The lengths cover each remainder of a division by three, short and long: 255 leaves 0, 256
    // leaves 1 and 257 leaves 2.
    for (size_t length : {0u, 1u, 2u, 3u, 255u, 256u, 257u}) {
        SCOPED_TRACE(length);
        std::string bytes;
        for (size_t i = 0; i < length; ++i) {
            // As 7 is odd, the low byte of i * 7 + 3 takes each of the 256 values once before it
            // repeats, so length 256 is the first to hold them all.
            bytes += static_cast<char>(i * 7 + 3);
        }
        std::string encoded;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            const size_t n = std::min<size_t>(3, bytes.size() - i);
            uint32_t group = 0;
            for (size_t k = 0; k < 3; ++k) {
                // The cast to uint8_t matters where char is signed: a byte from 0x80 up would
                // extend its sign over the bytes already in the group. Positions past the end
                // count as zero.
                group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
            }
            for (size_t k = 0; k < 4; ++k) {
                // A group of n bytes fills n + 1 characters and the rest is padding: one byte
                // gives two characters and "==". The shifts 18, 12, 6 and 0 pick the six-bit
                // pieces from the top.
                encoded += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
            }
        }
        EXPECT_EQ(decode(encoded), bytes);
    }
}

// Documents that are cut off, nested without end, oversized or not UTF-8: each gives a result.
TEST(XMLFile, HostileDocumentsGiveAResult)
{
    struct Case
    {
        // Owned strings instead of literals, since several documents are built at run time and
        // some contain zero bytes.
        std::string name;
        std::string text;
        bool failed;
        std::string childText;
    };
    // TinyXML descends into nested elements by recursion, so this depth would use up the stack
    // unless the document is refused before parsing.
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    std::string deepClosed = deep;
    for (int i = 0; i < 100000; ++i) {
        deepClosed += "</a>";
    }
    // The loop opens one level less than the limit and b adds the last, so the document sits
    // exactly at the allowed depth. Its a elements are never closed, so it still counts as
    // damaged.
    std::string limit;
    for (int i = 1; i < XMLFile::kMaxNestingDepth; ++i) {
        limit += "<a>";
    }
    limit += "<b>5</b>";
    // Eight MiB is far beyond the size allowed for a document file in the last test, yet the
    // document is read: that limit does not apply to one given as a stream.
    const std::string hugeValue(8 * 1024 * 1024, 'x');
    // Damage alone does not fail a file: what was parsed before it stays readable, as b is in the
    // first row. The zero-byte rows need an explicit length or an appended character, because a
    // string built from the bare literal would end at the zero.
    const std::vector<Case> cases = {
        {"truncated inside a tag", "<a><b>1</b><c", false, "1"},
        {"truncated inside text", "<a><b>12", false, ""},
        {"truncated after a lead byte", "<a><b>\xF0", false, ""},
        {"truncated inside an attribute", "<a><b x='\xE2", false, ""},
        {"100000 nested elements", deep, true, ""},
        {"100000 nested and closed elements", deepClosed, true, ""},
        {"nested to the limit", limit, false, ""},
        {"huge attribute", "<a><b x='" + hugeValue + "'>1</b></a>", false, "1"},
        {"invalid UTF-8", "<a><b>\xFF\xFE\xC0\x80\xED\xA0\x80</b></a>", false,
         "\xFF\xFE\xC0\x80\xED\xA0\x80"},
        {"zero byte inside", std::string("<a><b>1</b>\0<c/></a>", 20), false, "1"},
        // Without the cut at the zero byte the parser steps over it into the nesting behind.
        {"cut-off character before a zero byte", std::string("<a><b>\xCA") + '\0' + deep, false, ""},
        {"empty", "", true, ""},
        {"only white space", " \n\t", false, ""},
    };
    // Created before the first document is parsed, so that it receives the messages of all of
    // them.
    TestSupport::PrintCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XMLFile> file = parseText(c.text);
        EXPECT_EQ(file->hasFailed(), c.failed);
        // An empty childText means the row checks only the failure flag, not that b is empty.
        if (!c.failed && !c.childText.empty()) {
            ASSERT_NE(file->gotoChild("a"), nullptr);
            EXPECT_EQ(file->getChildText("b"), c.childText);
        }
    }
    // Each refused nesting is named once, and so is each document the parser stopped in (all but the
    // well-formed ones and the two refused before parsing).
    const std::string printed = capture.text();
    auto count = [&printed](const std::string& part) {
        size_t n = 0;
        // Searching again from at + 1 moves past each match; npos ends the loop.
        for (size_t at = printed.find(part); at != std::string::npos; at = printed.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("stream: XML elements nested deeper than 256 levels; the document is not read\n"), 2u);
    EXPECT_EQ(count("stream: damaged XML at line "), 8u) << printed;
    // Two refusals and eight damage reports make ten lines, so this total shows that nothing else
    // was printed.
    EXPECT_EQ(count("\n"), 10u) << printed;
}

// GoogleTest does not allow TEST and TEST_F in one suite, and XMLFile already names a plain one,
// so the tests that write files need a fixture with its own name.
class XMLFileOnDisk : public FoundationTest::EngineFilesTest
{
};

TEST_F(XMLFileOnDisk, ReadsFilesUnderTheRootAndFailsMissingOrEmptyOnes)
{
    const std::string document = "<settings><speed>4</speed></settings>";
    writeBytes("menus/settings.xml", std::vector<uint8_t>(document.begin(), document.end()));
    writeBytes("menus/empty.xml", {});

    XMLFile file("menus/settings.xml");
    ASSERT_FALSE(file.hasFailed());
    ASSERT_NE(file.gotoChild("settings"), nullptr);
    EXPECT_EQ(file.getChildInt("speed"), 4);
    Sha1::Digest expected{};
    Sha1::digest(document.data(), document.size(), expected);
    EXPECT_EQ(file.getSha1(), expected);

    // Both paths end the same way: the file is failed and its digest is that of zero bytes, so the
    // digest cannot tell a missing file from an empty one.
    for (const char* path : {"menus/missing.xml", "menus/empty.xml"}) {
        SCOPED_TRACE(path);
        XMLFile failed(path);
        EXPECT_TRUE(failed.hasFailed());
        EXPECT_EQ(failed.gotoRoot(), nullptr);
        Sha1::Digest empty{};
        Sha1::digest(nullptr, 0, empty);
        EXPECT_EQ(failed.getSha1(), empty);
    }
}

} // namespace

namespace {

// A document file longer than the limit fails at once and is named; one at the limit is read.
TEST_F(XMLFileOnDisk, AFileLongerThanTheLimitIsRefusedAndNamed)
{
    const std::string head = "<settings><speed>4</speed></settings>";
    // Spaces after the root element do not change what is read, so the two files differ only in
    // length: the first has exactly the limit, the second one byte more.
    std::string atLimit = head + std::string(XMLFile::kMaxDocumentBytes - head.size(), ' ');
    writeBytes("menus/atlimit.xml", std::vector<uint8_t>(atLimit.begin(), atLimit.end()));
    atLimit += ' ';
    writeBytes("menus/over.xml", std::vector<uint8_t>(atLimit.begin(), atLimit.end()));

    TestSupport::PrintCapture capture;
    XMLFile read("menus/atlimit.xml");
    ASSERT_FALSE(read.hasFailed());
    ASSERT_NE(read.gotoChild("settings"), nullptr);
    EXPECT_EQ(read.getChildInt("speed"), 4);
    // Checked before the second file is opened, so the message expected at the end can come only
    // from the refusal.
    EXPECT_EQ(capture.text(), "");

    XMLFile refused("menus/over.xml");
    EXPECT_TRUE(refused.hasFailed());
    EXPECT_EQ(capture.text(), "menus/over.xml: the file holds more than the 1048576 bytes it may; it is not read\n");
}

} // namespace
