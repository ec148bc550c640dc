#include "xml/TinyXmlText.h"
#include "xml/XMLNesting.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text ends at the first zero byte and is followed by zeros wherever TinyXML may step: a lead
// byte or an entity cut off by the end, or bytes hidden behind an embedded zero.
TEST(TinyXmlText, EndsAtTheFirstZeroAndIsPaddedWithZeros)
{
    struct Case
    {
        std::string bytes;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"<a/>", "<a/>"},
        {"", ""},
        {std::string("<a/>\0<b>", 8), "<a/>"},
        {std::string("\0<a/>", 5), ""},
        {"<a>\xEF", "<a>\xEF"},
        {"<a>&#x", "<a>&#x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const std::string text = Platform::makeTinyXmlText(c.bytes);
        ASSERT_EQ(text.size(), c.kept.size() + Platform::kTinyXmlPadding);
        EXPECT_EQ(text.substr(0, c.kept.size()), c.kept);
        EXPECT_EQ(text.find_first_not_of('\0', c.kept.size()), std::string::npos);
    }
}

// A document that ends in the lead byte of a three-byte character: TinyXML's name reader takes the
// whole character, which the padding holds (ASan sees a step past the end otherwise).
TEST(TinyXmlText, ACutOffCharacterAtTheEndStaysInsideTheText)
{
    for (const std::string tail : {"\xEF", "\xEF\xBB", "\xF0", "&#x4", "&am"}) {
        const std::string text = Platform::makeTinyXmlText("<a><b" + tail);
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        EXPECT_TRUE(document.Error()) << testing::PrintToString(tail);
    }
}

// The walk that guards the parser's recursion must never see less nesting than TinyXML builds; where
// the two read the same text differently, TinyXML's tree is the oracle.
int treeDepth(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ToElement() != nullptr) {
            deepest = std::max(deepest, 1 + treeDepth(child));
        }
    }
    return deepest;
}

int tinyXmlDepth(const std::string& text)
{
    TiXmlDocument document;
    document.Parse(Platform::makeTinyXmlText(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
    return treeDepth(&document);
}

TEST(XMLNesting, MatchesTheDepthOfTheTreeTinyXMLBuilds)
{
    // TinyXML's depth, and the walk's: the same, except after an error the walk does not see (a
    // mismatched end tag, a repeated attribute), where it counts on.
    struct Case
    {
        std::string text;
        int tinyXml;
        int walk;
    };
    const std::vector<Case> cases = {
        {"<a><b><c/></b></a>", 3, 3},
        {"<a/><b><c><d/></c></b>", 3, 3},
        {"<a><!-- <b><c><d> --></a>", 1, 1},
        {"<a><![CDATA[<b><c>]]></a>", 1, 1},
        {"<a><!DOCTYPE <b> <c></a>", 2, 2},
        {"<a><?pi <b>?><c/></a>", 2, 2},
        {"<?xml version='<b>' ?><a/>", 1, 1},
        {"<?xml version='1.0' x='<b>'?><a><b/></a>", 0, 0},
        {"<a x='<b>'><c/></a>", 2, 2},
        {"<a x=\"</a></a>\"><c/></a>", 2, 2},
        {"</a></a><a><b/></a>", 2, 2},
        {"<a>\xE0</<b><c/></b></a>", 3, 3},
        {"<a x='\xE0'><b/>'></a>", 1, 1},
        {"<a>&#x</a></a></a>x41;<b><c/></b></a>", 3, 3},
        {"<a>&#</a></a>#65;<b/></a>", 2, 2},
        {"<a>&#x</a>zx41;<b/></a>", 2, 2},
        {"<a>&amp;<b/></a>", 2, 2},
        {"\xEF\xBB\xBF<a><b/></a>", 2, 2},
        {"<a>\xEF\xBB\xBF<b/></a>", 2, 2},
        {"text<a/>", 0, 0},
        {"<a><b></c><d><e/></d></b></a>", 2, 3},
        {"<a b='1' b='2'><c/></a>", 1, 2},
        {"<a b=1><c/></a>", 2, 2},
        {"<a b=1'><c/></a>", 1, 1},
        {"<a/ ><b/>", 1, 1},
        {"<_a><\xC3\xA9/></_a>", 2, 2},
        {"<a><1><b/></a>", 2, 2},
        {"<a></a ><b><c/></b>", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text=" << testing::PrintToString(c.text));
        EXPECT_EQ(tinyXmlDepth(c.text), c.tinyXml) << "the oracle";
        EXPECT_EQ(Platform::measureXmlNesting(c.text.c_str(), 1000), c.walk);
    }
}

// Every byte where TinyXML asks whether it is white space or may start or continue a name: in a
// tag's name, between a name and its attribute, inside an end tag and between elements.
TEST(XMLNesting, NeverCountsLessThanTinyXMLWhateverByteStandsWhereCharacterClassesMatter)
{
    for (int c = 1; c < 256; ++c) {
        const std::string b(1, static_cast<char>(c));
        for (const std::string& text :
             {"<" + b + "a><b><c/></b></" + b + "a>", "<a" + b + "><b><c/></b></a" + b + ">",
              "<a" + b + "x='1'><b><c/></b></a>", "<a><b>" + b + "<c/></b>" + b + "</a>",
              "<a><b" + b + "/><c><d/></c></a>"}) {
            const int actual = tinyXmlDepth(text);
            const int measured = Platform::measureXmlNesting(text.c_str(), 1000);
            EXPECT_GE(measured, actual) << "byte " << c << " text=" << testing::PrintToString(text);
        }
    }
}

TEST(XMLNesting, NeverCountsLessThanTinyXMLOverGeneratedDocuments)
{
    // Random texts over the characters that change how the parser reads.
    constexpr std::string_view kPieces[] = {
        "<a>",  "</a>",         "<b/>",      "<",   ">",     "/",  "'",    "\"",
        "=",    " x",           "&#x",       "&#",  ";",     "1",  "x",    "#",
        "<!--", "-->",          "<![CDATA[", "]]>", "<?xml", "<!", "\xE0", "\xF0",
        "\xC3", "\xEF\xBB\xBF", " version=", "a"};
    uint32_t state = 1;
    auto next = [&state]() {
        state = state * 214013 + 2531011;
        return (state >> 16) & 0x7fff;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const uint32_t length = next() % 40;
        for (uint32_t i = 0; i < length; ++i) {
            text += kPieces[next() % std::size(kPieces)];
        }
        const int actual = tinyXmlDepth(text);
        const int measured = Platform::measureXmlNesting(text.c_str(), 1000);
        if (measured < actual) {
            ADD_FAILURE() << "text=" << testing::PrintToString(text) << " TinyXML " << actual << " walk "
                          << measured;
            break;
        }
    }
}

} // namespace
