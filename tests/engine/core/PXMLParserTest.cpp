/*
 * Drives the XML parser through in-memory streams, comparing what it writes with exact text and
 * what it reads with values, end markers and result codes. The writing tests start inside an
 * already begun file and call body() once at the end, which ends the file and strips the head and
 * tail. The reading tests give open() a text, then step with nextElement and fetch attributes and
 * data of the current element before stepping on. writeTree and readTree know only PParser, so
 * save and load send one tree through the binary and the XML form alike. The last tests repeat the
 * same reading with different raw read limits, where the results must not depend on how the bytes
 * arrive.
 */
#include "support/ParserTestClasses.h"
#include "support/XmlFileEnvelope.h"

#include "base/PHalf.h"
#include "core/PBinaryParser.h"
#include "core/PDataType.h"
#include "core/PXMLParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ParserTest;
using Ruviv::PAttributeType;
using Ruviv::PParser;
using Ruviv::PResult;
using Ruviv::PXMLParser;

// A std::string rather than the bare constant, so that tests can build whole files by appending
// literals with +.
const std::string kHead(TestSupport::kXmlFileHead);

// Built from the iterator range, so a zero byte among the output stays in the string and makes a
// comparison fail instead of cutting the text short.
std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Each test begins with an open root element. It adds elements, closes them in reverse order and
// then calls body() for the comparison.
class XMLWriting : public ParserFixture
{
protected:
    void SetUp() override
    {
        ParserFixture::SetUp();
        // The stream has to exist first, since the parser is handed its raw pointer.
        stream = makeWriteStream();
        parser = std::make_unique<PXMLParser>(stream.get(), database);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // begun file.
        ASSERT_EQ(parser->beginFile(false), Ruviv::PE_RESULT_NO_ERROR);
    }
    // The text written after the declaration and root tag, with the root's end tag dropped.
    std::string body()
    {
        // Ending the file has to come before finish(), because the tail checked below must be
        // among the bytes. This makes body() a last step: nothing can be written after it.
        EXPECT_EQ(parser->endFile(), Ruviv::PE_RESULT_NO_ERROR);
        const std::string all = text(finish(*stream));
        EXPECT_EQ(all.substr(0, kHead.size()), kHead);
        const std::string end(TestSupport::kXmlFileTail);
        EXPECT_EQ(all.substr(all.size() - end.size()), end);
        return all.substr(kHead.size(), all.size() - kHead.size() - end.size());
    }

    // Members are destroyed in reverse order of declaration, so the parser goes before the stream
    // it points to. Keep this order.
    std::unique_ptr<TestSupport::MemoryStream> stream;
    std::unique_ptr<PXMLParser> parser;
};

TEST_F(XMLWriting, StartTagLineAttributesAndChildren)
{
    const int32_t count = 3;
    const float weight = 1.0f;
    // The start tag stays open for attributes until a child begins or the element ends, so both
    // attributes are set before the first child.
    ASSERT_EQ(parser->beginElement(&valuesClass), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->setAttributeValue(Ids::count, PAttributeType::Integer, &count),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->setAttributeValue(Ids::weight, PAttributeType::Float, &weight),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->beginElement(&emptyClass), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->endEmptyElement(), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->beginElement(&childClass), Ruviv::PE_RESULT_NO_ERROR);
    // The angle brackets are expected unchanged in the output: the writer does not escape them,
    // and the reader has to accept them inside quotes.
    ASSERT_EQ(parser->setAttributeValue(Ids::label, PAttributeType::String, "a <b> c"),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->endEmptyElement(), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->endElement(&valuesClass), Ruviv::PE_RESULT_NO_ERROR);
    // One blank follows the name and one follows each attribute; then comes ">" for an element
    // with content or " />" for an empty one. That is why PTEMPTY, with no attributes, shows two
    // blanks before the slash.
    EXPECT_EQ(body(), "<PTVALUES count=\"3\" weight=\"1.000000000e+00\" >\n"
                      "<PTEMPTY  />\n"
                      "<PTCHILD label=\"a <b> c\"  />\n"
                      "</PTVALUES>\n");
}

// Floats are laid out eight to a line, so 17 is the smallest count that gives two full lines and a
// third one with a single value.
TEST_F(XMLWriting, SeventeenFloatsMakeThreeLines)
{
    float values[17];
    for (int i = 0; i < 17; ++i) {
        values[i] = static_cast<float>(i);
    }
    ASSERT_EQ(parser->beginElement(&dataClass), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(0), values, 17), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->endElement(&dataClass), Ruviv::PE_RESULT_NO_ERROR);
    const std::string written = body();
    std::vector<size_t> counts;
    // The first line end belongs to the start tag, so the data begin just behind it.
    size_t start = written.find('\n') + 1;
    for (int line = 0; line < 3; ++line) {
        const size_t end = written.find('\n', start);
        const std::string row = written.substr(start, end - start);
        size_t values = 0;
        // Each value from 0 to 16 prints with a positive exponent sign, as in 1.600000000e+01, so
        // counting "e+" counts values. The third row also holds the end tag, which contains no
        // such pair.
        for (size_t at = row.find("e+"); at != std::string::npos; at = row.find("e+", at + 1)) {
            ++values;
            // From the "e" on, a value has four characters, such as "e+00", so the blank stands at
            // offset 4. The last value has one too, directly before the end tag.
            EXPECT_EQ(row[at + 4], ' ') << "every value is followed by a blank";
        }
        counts.push_back(values);
        start = end + 1;
    }
    EXPECT_EQ(counts, (std::vector<size_t>{8, 8, 1}));
    // Sixteen characters are one value with its blank: two for "0.", nine decimals, four for the
    // exponent and the blank.
    EXPECT_EQ(written.substr(written.find('\n') + 1, 16), "0.000000000e+00 ");
}

// Several writeData calls in one element join into one run of text, each kind in its own spelling:
// bytes as hexadecimal, shorts as signed decimals, halves as floats and characters as quoted text.
TEST_F(XMLWriting, DataKindsAndRefusals)
{
    const uint8_t bytes[3] = {0x0F, 0xA0, 0xFF};
    const int16_t shorts[2] = {-2, 7};
    const uint16_t half = Ruviv::floatToHalf(0.5f);
    // The zero at the end is not written: six characters go in and "hello" comes out. Only zeros
    // at the end can be dropped this way, since reading fills the rest of the buffer with zeros.
    const char characters[6] = {'h', 'e', 'l', 'l', 'o', '\0'};
    const char broken[3] = {'a', '\0', 'b'};
    ASSERT_EQ(parser->beginElement(&dataClass), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(16), bytes, 3), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(8), shorts, 2), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(24), &half, 1), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(28), characters, 6), Ruviv::PE_RESULT_NO_ERROR);
    // The refused call must also leave nothing in the stream, which the full text compared below
    // shows.
    EXPECT_EQ(parser->writeData(testDataType(28), broken, 3), Ruviv::PE_RESULT_INVALID_ARGUMENT)
        << "bytes after a zero byte would not read back";
    ASSERT_EQ(parser->endElement(&dataClass), Ruviv::PE_RESULT_NO_ERROR);
    // 0x0F is written as "f" without a leading zero, and the quoted text, unlike the numbers, has
    // no blank after it.
    EXPECT_EQ(body(), "<PTDATA >\nf a0 ff -2 7 5.000000000e-01 \"hello\"</PTDATA>\n");
}

// Refusals come back as results while the start tag is still open, and they must not spoil the
// element: it can be ended normally afterwards.
TEST_F(XMLWriting, RefusesValuesTheTextCannotHold)
{
    ASSERT_EQ(parser->beginElement(&valuesClass), Ruviv::PE_RESULT_NO_ERROR);
    // A quote inside the value would end it early when read back, as quotes are not escaped.
    EXPECT_EQ(parser->setAttributeValue(Ids::label, PAttributeType::String, "say \"hi\""),
              Ruviv::PE_RESULT_INVALID_ARGUMENT);
    // One character more than the limit, the shortest string that is refused for its length.
    const std::string tooLong(PParser::kMaxStringLength + 1, 'x');
    EXPECT_EQ(parser->setAttributeValue(Ids::label, PAttributeType::String, tooLong.c_str()),
              Ruviv::PE_RESULT_INVALID_ARGUMENT);
    // Asking for label as an Integer gives a result of its own, so a caller can tell a wrong type
    // from a string that cannot be written.
    EXPECT_EQ(parser->setAttributeValue(Ids::label, PAttributeType::Integer, "x"),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    ASSERT_EQ(parser->endEmptyElement(), Ruviv::PE_RESULT_NO_ERROR);
    const int32_t count = 1;
    // The same call succeeds while a start tag is open, as the first test shows. Here only the
    // order is wrong, since the element has just been ended.
    EXPECT_EQ(parser->setAttributeValue(Ids::count, PAttributeType::Integer, &count),
              Ruviv::PE_RESULT_CORRUPT_DATA)
        << "no open start tag";
}

class XMLReading : public ParserFixture
{
protected:
    // Replaces both stream and parser, so a test can open several texts one after another. It
    // returns the header's result unasserted, because some texts are meant to fail there.
    PResult open(const std::string& xml)
    {
        stream = makeReadStream(std::vector<uint8_t>(xml.begin(), xml.end()));
        parser = std::make_unique<PXMLParser>(stream.get(), database);
        return parser->readHeader();
    }
    // Walks every element with ends; the parser's status afterwards.
    PResult walk()
    {
        // The step limit keeps a reader that never reaches an end from hanging the test run.
        for (int steps = 0; steps < 100000 && parser->nextElement(true); ++steps) {
        }
        // nextElement returns false both at a proper end and on a failure, so the status is what
        // tells the two apart.
        return parser->getStatus();
    }

    std::unique_ptr<TestSupport::MemoryStream> stream;
    std::unique_ptr<PXMLParser> parser;
};

// A self-closed tag must look to the caller just like a start tag and an end tag, so that loading
// code needs no special case for it.
TEST_F(XMLReading, SelfClosedTagGivesStartThenEnd)
{
    ASSERT_EQ(
        open(std::string(kHead) + "<PTVALUES count=\"5\" label=\"x y\"  />\n<PTEMPTY  />\n</RUVVFILE>\n"),
        Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(true));
    ASSERT_TRUE(parser->isCurrentElement(&valuesClass));
    int32_t count = 0;
    const char* label = nullptr;
    EXPECT_TRUE(parser->getAttributeValue(Ids::count, &count));
    EXPECT_TRUE(parser->readStringAttribute(Ids::label, label));
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(label, "x y");
    // Remembered after the start tag, to show that the end marker is made from the tag already
    // read and takes no further bytes.
    const size_t consumed = stream->offset;
    ASSERT_TRUE(parser->nextElement(true));
    EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
    EXPECT_EQ(stream->offset, consumed) << "the end comes without reading further";
    // With false the ends are left out: the walk goes straight to PTEMPTY, and the call after that
    // skips both its end and the root's and returns false.
    ASSERT_TRUE(parser->nextElement(false));
    EXPECT_TRUE(parser->isCurrentElement(&emptyClass));
    EXPECT_FALSE(parser->nextElement(false));
    EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
}

// An unknown element is skipped with everything in it, so the PTEMPTY inside MYSTERY must not show
// up although its class is known. An unknown attribute is passed over alone, and count behind it
// is still found.
TEST_F(XMLReading, SkipsUnknownElementsAndAttributes)
{
    ASSERT_EQ(open(std::string(kHead) + "<MYSTERY a=\"1\" >\n<PTEMPTY  />\n<DEEPER  />\n</MYSTERY>\n"
                                        "<PTVALUES nonsense=\"9\" count=\"4\"  />\n</RUVVFILE>\n"),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(false));
    ASSERT_TRUE(parser->isCurrentElement(&valuesClass));
    int32_t count = 0;
    EXPECT_TRUE(parser->getAttributeValue(Ids::count, &count));
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(parser->nextElement(false));
    EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
}

// Reading is more lenient than writing: a string that is too long is cut instead of refused. Of
// 5000 characters 4095 are kept, and the other 905 are read past without an error.
TEST_F(XMLReading, LongStringKeepsItsFirst4095Characters)
{
    ASSERT_EQ(
        open(std::string(kHead) + "<PTVALUES label=\"" + std::string(5000, 'q') + "\"  />\n</RUVVFILE>\n"),
        Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(true));
    const char* label = nullptr;
    ASSERT_TRUE(parser->readStringAttribute(Ids::label, label));
    EXPECT_EQ(std::string(label), std::string(4095, 'q'));
}

// Running out of text gives PE_RESULT_INSUFFICIENT_DATA, while text in the wrong place gives
// PE_RESULT_CORRUPT_DATA. The cases pin down which of the two each kind of damage leads to, and
// whether the header already notices it.
TEST_F(XMLReading, HeaderAndStructureFailures)
{
    struct Case
    {
        const char* what;
        std::string xml;
        // What readHeader gives. When this is a failure the text is not walked, and walked repeats
        // the same result.
        PResult header;
        PResult walked;
    };
    const std::string head = kHead;
    // A byte-order mark before the declaration is accepted. In the MYSTERY case the root's end tag
    // stands inside the open element, so the text is over before both elements are closed.
    const Case cases[] = {
        {"no declaration", "<RUVVFILE version=\"1\" >\n</RUVVFILE>\n", Ruviv::PE_RESULT_CORRUPT_DATA,
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"byte-order mark", "\xEF\xBB\xBF" + head + "</RUVVFILE>\n", Ruviv::PE_RESULT_NO_ERROR,
         Ruviv::PE_RESULT_NO_ERROR},
        {"ends inside an element", head + "<PTVALUES count=\"1\" >\n", Ruviv::PE_RESULT_NO_ERROR,
         Ruviv::PE_RESULT_INSUFFICIENT_DATA},
        {"ends inside a value", head + "<PTVALUES count=\"1", Ruviv::PE_RESULT_NO_ERROR,
         Ruviv::PE_RESULT_INSUFFICIENT_DATA},
        {"root never closed", head, Ruviv::PE_RESULT_NO_ERROR, Ruviv::PE_RESULT_INSUFFICIENT_DATA},
        {"end tag without start", head + "</RUVVFILE>\n</PTVALUES>\n", Ruviv::PE_RESULT_NO_ERROR,
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"unknown element never closed", head + "<MYSTERY >\n</RUVVFILE>\n", Ruviv::PE_RESULT_NO_ERROR,
         Ruviv::PE_RESULT_INSUFFICIENT_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PResult header = open(c.xml);
        EXPECT_EQ(header, c.header);
        // Walking makes sense only after a good header, so a failed header stands in for the
        // walk's result.
        EXPECT_EQ(header == Ruviv::PE_RESULT_NO_ERROR ? walk() : header, c.walked);
    }
}

TEST_F(XMLReading, DataValuesAndTruncatedData)
{
    // The line end after ffff closes the last value. The second element holds quoted text, which
    // is closed by its own quote.
    const std::string data = "<PTDATA >\n1 2 ffff\n</PTDATA>\n<PTDATA >\n\"hi\"</PTDATA>\n</RUVVFILE>\n";
    ASSERT_EQ(open(kHead + data), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(true));
    uint8_t bytes[3] = {};
    ASSERT_EQ(parser->readData(testDataType(16), bytes, 3), Ruviv::PE_RESULT_NO_ERROR);
    // The value ffff is 65535, and its low eight bits are 0xFF.
    EXPECT_EQ(bytes[2], 0xFF) << "hexadecimal digits beyond a byte keep its low bits";
    // Reading the data leaves the parser before the element's end tag, so the next step gives the
    // end marker.
    ASSERT_TRUE(parser->nextElement(true));
    EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
    ASSERT_TRUE(parser->nextElement(true));
    // Filled with x so that zeros written behind the text can be told from bytes left alone: "hi"
    // takes two places and the other three must become zero.
    char characters[5] = {'x', 'x', 'x', 'x', 'x'};
    ASSERT_EQ(parser->readData(testDataType(28), characters, 5), Ruviv::PE_RESULT_NO_ERROR);
    // The explicit length 5 is needed, as a string built from the literal alone would stop at the
    // first zero.
    EXPECT_EQ(std::string(characters, 5), std::string("hi\0\0\0", 5));
    EXPECT_EQ(walk(), Ruviv::PE_RESULT_NO_ERROR);

    // Three ways of having too little data: an end tag in place of the third value is corrupt,
    // while a text that stops between values or inside quotes is merely insufficient.
    ASSERT_EQ(open(kHead + std::string("<PTDATA >\n1 2 </PTDATA>\n</RUVVFILE>\n")),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(true));
    EXPECT_EQ(parser->readData(testDataType(16), bytes, 3), Ruviv::PE_RESULT_CORRUPT_DATA)
        << "an element where a value was expected";
    ASSERT_EQ(open(kHead + std::string("<PTDATA >\n1 2 ")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(true));
    EXPECT_EQ(parser->readData(testDataType(16), bytes, 3), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    ASSERT_EQ(open(kHead + std::string("<PTDATA >\n\"hi")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(true));
    EXPECT_EQ(parser->readData(testDataType(28), characters, 5), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
}

// The reader scans the stream's buffer in runs; the runs end wherever a raw read does, so tokens,
// folded blanks, quoted text and character data split at every byte read as they do whole.
TEST_F(XMLReading, RunsSplitByShortRawReadsReadTheSame)
{
    // Blanks, brackets, a tab and an equals sign have to survive inside quotes, although outside
    // them they separate or end tokens. With 3010 characters the label stays below the 4095 that
    // are kept, so it must come back whole.
    const std::string label = "a  <b>\t= c" + std::string(3000, 'r');
    const std::string xml = kHead + "<PTVALUES   count=\"12345\"\n\t label=\"" + label +
                            "\"  />\n<PTDATA >\n7  \n 8 ab\n</PTDATA>\n<PTDATA >\n\"" +
                            std::string(2500, 'h') + "\"</PTDATA>\n</RUVVFILE>\n";
    // With a limit of 1 each byte is a read of its own; with SIZE_MAX nothing is limited. At 2047
    // the 3010 characters of the label still need at least two reads.
    for (size_t rawLimit : {size_t(1), size_t(7), size_t(2047), SIZE_MAX}) {
        SCOPED_TRACE(testing::Message() << "raw reads of at most " << rawLimit);
        // Built here rather than through open(), which offers no way to set the raw read limit.
        stream = std::make_unique<TestSupport::MemoryStream>(std::vector<uint8_t>(xml.begin(), xml.end()),
                                                             rawLimit);
        parser = std::make_unique<PXMLParser>(stream.get(), database);
        ASSERT_EQ(parser->readHeader(), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_TRUE(parser->nextElement(true));
        ASSERT_TRUE(parser->isCurrentElement(&valuesClass));
        int32_t count = 0;
        const char* text = nullptr;
        EXPECT_TRUE(parser->getAttributeValue(Ids::count, &count));
        EXPECT_EQ(count, 12345);
        ASSERT_TRUE(parser->readStringAttribute(Ids::label, text));
        EXPECT_EQ(std::string(text), label);
        // Two steps: the end of the self-closed PTVALUES, then the first PTDATA. The pair further
        // down does the same between the two data elements.
        ASSERT_TRUE(parser->nextElement(true));
        ASSERT_TRUE(parser->nextElement(true));
        uint8_t bytes[3] = {};
        ASSERT_EQ(parser->readData(testDataType(16), bytes, 3), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(bytes[0], 7);
        EXPECT_EQ(bytes[1], 8);
        EXPECT_EQ(bytes[2], 0xAB);
        ASSERT_TRUE(parser->nextElement(true));
        ASSERT_TRUE(parser->nextElement(true));
        // 100 more than the 2500 characters in the text, so the zero filling is checked for text
        // that arrives in pieces too.
        std::vector<char> characters(2600, 'x');
        ASSERT_EQ(parser->readData(testDataType(28), characters.data(), 2600), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(std::string(characters.data(), 2500), std::string(2500, 'h'));
        EXPECT_EQ(std::string(characters.data() + 2500, 100), std::string(100, '\0'));
        EXPECT_EQ(walk(), Ruviv::PE_RESULT_NO_ERROR);
    }
}

// One tree written through the XML writer, read back while it is written again through the
// binary writer, and so on: both forms carry the same values and give the same bytes.
struct TreeValues
{
    int32_t count = -12;
    // Far below one, so the value depends on the exponent being written and read correctly.
    float weight = 3.25e-7f;
    // Picked for what text can lose: a fraction without an exact decimal form, the sign of a
    // negative zero, the largest finite half and a very large number.
    float colour[4] = {1.0f / 3.0f, -0.0f, 65504.0f, 1e30f};
    // 0.1 is not exact as a half, and 0x0001 is the smallest half above zero.
    uint16_t halves[3] = {Ruviv::floatToHalf(0.1f), Ruviv::floatToHalf(-2.5f), 0x0001};
    // Both limits of the type: INT32_MIN has no positive counterpart, so a reader that negates at
    // the end in 32 bits would overflow.
    int32_t integers[3] = {INT32_MIN, -1, INT32_MAX};
    // The XML form writes only "code", and the four zeros come back because reading fills up to
    // the element count.
    char characters[8] = {'c', 'o', 'd', 'e', '\0', '\0', '\0', '\0'};
};

// Each step runs only while r is zero, so the first failure passes through all later lines and is
// returned unchanged.
PResult writeTree(PParser& p, const TreeValues& v)
{
    const int32_t halfType = 24;
    const int32_t intType = 20;
    const int32_t charType = 28;
    // Attribute values are passed by address, so the counts need variables of their own.
    const int32_t three = 3;
    const int32_t eight = 8;
    PResult r = p.beginElement(&valuesClass);
    r = r ? r : p.setAttributeValue(Ids::count, PAttributeType::Integer, &v.count);
    r = r ? r : p.setAttributeValue(Ids::weight, PAttributeType::Float, &v.weight);
    r = r ? r : p.setAttributeValue(Ids::colour, PAttributeType::Float4, v.colour);
    // An empty string must read back as present and empty, not as missing; readTree checks this.
    r = r ? r : p.setAttributeValue(Ids::label, PAttributeType::String, "");
    r = r ? r : p.beginElement(&dataClass);
    // The type and count have to be set before writeData, while the start tag is still open.
    // readTree relies on them to choose the data type and the number of elements.
    r = r ? r : p.setAttributeValue(Ids::dataType, PAttributeType::Integer, &halfType);
    r = r ? r : p.setAttributeValue(Ids::elements, PAttributeType::Integer, &three);
    r = r ? r : p.writeData(testDataType(24), v.halves, 3);
    r = r ? r : p.endElement(&dataClass);
    r = r ? r : p.beginElement(&dataClass);
    r = r ? r : p.setAttributeValue(Ids::dataType, PAttributeType::Integer, &intType);
    r = r ? r : p.setAttributeValue(Ids::elements, PAttributeType::Integer, &three);
    r = r ? r : p.writeData(testDataType(20), v.integers, 3);
    r = r ? r : p.endElement(&dataClass);
    r = r ? r : p.beginElement(&dataClass);
    r = r ? r : p.setAttributeValue(Ids::dataType, PAttributeType::Integer, &charType);
    r = r ? r : p.setAttributeValue(Ids::elements, PAttributeType::Integer, &eight);
    r = r ? r : p.writeData(testDataType(28), v.characters, 8);
    r = r ? r : p.endElement(&dataClass);
    return r ? r : p.endElement(&valuesClass);
}

// Reads the tree writeTree writes.
PResult readTree(PParser& p, TreeValues& v)
{
    // Follows writeTree step by step, so a change to one needs the same change in the other. A
    // missing element or attribute is reported as corrupt data, while a failure of readData keeps
    // its own result.
    if (!p.nextElement(true) || !p.isCurrentElement(&valuesClass)) {
        return Ruviv::PE_RESULT_CORRUPT_DATA;
    }
    const char* label = nullptr;
    if (!p.getAttributeValue(Ids::count, &v.count) || !p.getAttributeValue(Ids::weight, &v.weight) ||
        !p.getAttributeValue(Ids::colour, v.colour) || !p.readStringAttribute(Ids::label, label) ||
        *label != 0) {
        return Ruviv::PE_RESULT_CORRUPT_DATA;
    }
    // In the order in which writeTree writes the data elements. Each array must have room for the
    // count written there, 3, 3 and 8, because the count read from the file decides how much is
    // stored.
    void* targets[3] = {v.halves, v.integers, v.characters};
    for (void* target : targets) {
        int32_t type = 0;
        int32_t elements = 0;
        if (!p.nextElement(true) || !p.isCurrentElement(&dataClass) ||
            !p.getAttributeValue(Ids::dataType, &type) || !p.getAttributeValue(Ids::elements, &elements)) {
            return Ruviv::PE_RESULT_CORRUPT_DATA;
        }
        PResult r =
            p.readData(testDataType(static_cast<uint32_t>(type)), target, static_cast<uint32_t>(elements));
        if (r != Ruviv::PE_RESULT_NO_ERROR || !p.nextElement(true) ||
            !p.isCurrentElement(PParser::getEndMarker())) {
            // A zero r here means that the data were read but the end marker did not follow.
            return r ? r : Ruviv::PE_RESULT_CORRUPT_DATA;
        }
    }
    return p.nextElement(true) && p.isCurrentElement(PParser::getEndMarker()) ? Ruviv::PE_RESULT_NO_ERROR
                                                                              : Ruviv::PE_RESULT_CORRUPT_DATA;
}

// Returns the finished bytes, so that two saves can be compared directly. The results are only
// expected, not asserted, because a function that returns a value cannot use the fatal checks.
std::vector<uint8_t> save(Ruviv::PDatabase* database, const TreeValues& values, bool binary)
{
    auto stream = makeWriteStream();
    std::unique_ptr<PParser> parser;
    if (binary) {
        parser = std::make_unique<Ruviv::PBinaryParser>(stream.get(), database);
    } else {
        parser = std::make_unique<PXMLParser>(stream.get(), database);
    }
    // The binary form takes two passes over the same tree, beginFile(true) and then
    // beginFile(false), each with its own endFile. XML starts at pass 0 and so is written once.
    for (int pass = binary ? 1 : 0; pass >= 0; --pass) {
        EXPECT_EQ(parser->beginFile(pass == 1), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(writeTree(*parser, values), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(parser->endFile(), Ruviv::PE_RESULT_NO_ERROR);
    }
    return finish(*stream);
}

TreeValues load(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes, bool binary)
{
    auto stream = makeReadStream(bytes);
    std::unique_ptr<PParser> parser;
    if (binary) {
        parser = std::make_unique<Ruviv::PBinaryParser>(stream.get(), database);
    } else {
        parser = std::make_unique<PXMLParser>(stream.get(), database);
    }
    TreeValues values;
    // The defaults are the very values that were written, so these two are cleared to show that
    // they come from the stream.
    values.count = 0;
    values.weight = 0;
    EXPECT_EQ(parser->readHeader(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(readTree(*parser, values), Ruviv::PE_RESULT_NO_ERROR);
    // A walk with ends also reports the end of the XML root element. The binary form has no such
    // extra end and is finished at once.
    if (!binary) {
        EXPECT_TRUE(parser->nextElement(true) && parser->isCurrentElement(PParser::getEndMarker()))
            << "the end of RUVVFILE";
    }
    EXPECT_FALSE(parser->nextElement(true));
    EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
    return values;
}

// The tree goes from memory to binary, from there to XML and back to memory. Values are compared
// at the end of that chain, and writing the result again in both forms must give the same bytes as
// before.
TEST_F(XMLReading, BinaryToXMLToBinaryKeepsValuesAndBytes)
{
    const TreeValues original;
    const std::vector<uint8_t> binary = save(database, original, true);
    const TreeValues fromBinary = load(database, binary, true);
    const std::vector<uint8_t> xml = save(database, fromBinary, false);
    const TreeValues fromXML = load(database, xml, false);
    EXPECT_EQ(fromXML.count, original.count);
    // Comparing memory instead of values tells -0.0 from 0.0. Nine decimals are enough for
    // identical bits: one third is written as 3.333333433e-01 and reads back as the same float.
    EXPECT_EQ(std::memcmp(&fromXML.weight, &original.weight, 4), 0);
    EXPECT_EQ(std::memcmp(fromXML.colour, original.colour, sizeof(original.colour)), 0) << text(xml);
    EXPECT_EQ(std::memcmp(fromXML.halves, original.halves, sizeof(original.halves)), 0);
    EXPECT_EQ(std::memcmp(fromXML.integers, original.integers, sizeof(original.integers)), 0);
    EXPECT_EQ(std::memcmp(fromXML.characters, original.characters, sizeof(original.characters)), 0);
    EXPECT_EQ(save(database, fromXML, true), binary);
    EXPECT_EQ(save(database, fromXML, false), xml);
}

// Everything a load sees of a walk with ends over a text: each element with the values of the
// attributes it gave, each end, each text value, the data a PTDATA element announces, and the
// status at the end.
std::string traceWalk(PXMLParser& parser)
{
    std::string trace;
    // Floats are traced as their bytes, so a difference in the last bit or in the sign of zero
    // shows, and a NaN can be compared like any other value.
    auto hex = [](const void* bytes, size_t n) {
        std::string text;
        char byte[4];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(byte, sizeof(byte), "%02x", static_cast<const uint8_t*>(bytes)[i]);
            text += byte;
        }
        return text;
    };
    for (int steps = 0; steps < 10000 && parser.nextElement(true); ++steps) {
        const Ruviv::PClassDescriptor* element = parser.getCurrentElement();
        // No class for the current element means that the walk stopped at plain text, which is
        // then available as the token.
        if (element == nullptr) {
            trace += "text '" + std::string(parser.getToken()) + "'\n";
            continue;
        }
        if (element == PParser::getEndMarker()) {
            trace += "end\n";
            continue;
        }
        trace += std::string("<") + element->getElementName();
        // Each attribute is asked for on each element, whatever its class; one that was not given
        // simply adds nothing. This way a value left over from an earlier element would show up in
        // the trace.
        for (uint32_t id : {Ids::count, Ids::extra, Ids::dataType, Ids::elements}) {
            int32_t value = 0;
            if (parser.getAttributeValue(id, &value)) {
                trace += " #" + std::to_string(id) + "=" + std::to_string(value);
            }
        }
        for (uint32_t id : {Ids::label, Ids::target}) {
            const char* value = nullptr;
            if (parser.readStringAttribute(id, value)) {
                trace += " #" + std::to_string(id) + "='" + value + "'";
            }
        }
        // Pairs each attribute with its size in bytes, four for each float: one, two, three and
        // four of them. The buffer below is sized for the largest.
        const std::pair<uint32_t, size_t> floats[] = {
            {Ids::weight, 4}, {Ids::pair, 8}, {Ids::point, 12}, {Ids::colour, 16}};
        for (const auto& [id, size] : floats) {
            float value[4] = {};
            if (parser.getAttributeValue(id, value)) {
                trace += " #" + std::to_string(id) + "=" + hex(value, size);
            }
        }
        trace += "\n";
        int32_t type = 0;
        int32_t elements = 0;
        // The texts announce their own type and count, some of them nonsense, so both are checked
        // before a buffer is made from them. Elements that fail the check are traced without data
        // and the walk goes on.
        if (parser.isCurrentElement(&dataClass) && parser.getAttributeValue(Ids::dataType, &type) &&
            parser.getAttributeValue(Ids::elements, &elements) && elements >= 0 && elements <= 256 &&
            testDataType(static_cast<uint32_t>(type)) != nullptr) {
            const Ruviv::PDataType* dataType = testDataType(static_cast<uint32_t>(type));
            std::vector<uint8_t> data(dataType->getSize() * static_cast<size_t>(elements));
            // The result goes into the trace instead of being expected to succeed, as many texts
            // break off inside their data. What a failed read left in the buffer is compared as
            // well.
            const PResult read = parser.readData(dataType, data.data(), static_cast<uint32_t>(elements));
            trace += "data " + std::to_string(read) + " " + hex(data.data(), data.size()) + "\n";
        }
    }
    return trace + "status " + std::to_string(parser.getStatus());
}

// The reader takes tags and values straight from the stream's buffer where it can and goes byte by
// byte where it cannot; raw reads of one byte leave it nothing to take in place. Every spelling the
// byte-wise reading accepts, the writer's and others, and every broken one must read the same both
// ways, also when the buffer ends inside it.
TEST_F(XMLReading, ReadingInPlaceAgreesWithReadingByteByByte)
{
    const std::string longName(70, 'n');
    // Longer than the 4095 characters that are kept, so both ways of reading have to cut at the
    // same place and go on correctly behind it.
    const std::string longValue(5000, 'v');
    const char* const bodies[] = {
        // The writer's spellings.
        "<PTVALUES count=\"3\" weight=\"1.000000000e+00\" >\n<PTEMPTY  />\n<PTCHILD label=\"a <b> c\"  />\n"
        "</PTVALUES>\n",
        "<PTVALUES pair=\"1.000000000e+00 -2.500000000e-01\" point=\"1 2 3\" colour=\"1e-40 -0 1e39 7\" >\n"
        "</PTVALUES>\n",
        "<PTCHILD count=\"-7\" extra=\"2147483648\" label=\"\" target=\"db#object\"  />\n",
        "<PTDATA dataType=\"16\" elements=\"5\" >\n0 f a0 ff 7 </PTDATA>\n",
        "<PTDATA dataType=\"0\" elements=\"3\" >\n1.000000000e+00 -3.402823466e+38 1.401298464e-45 "
        "</PTDATA>\n",
        "<PTDATA dataType=\"20\" elements=\"3\" >\n-2147483648 -1 2147483647 </PTDATA>\n",
        "<PTDATA dataType=\"8\" elements=\"2\" >\n-2 70000 </PTDATA>\n",
        "<PTDATA dataType=\"24\" elements=\"2\" >\n5.000000000e-01 6.550400000e+04 </PTDATA>\n",
        "<PTDATA dataType=\"28\" elements=\"6\" >\n\"hello\"</PTDATA>\n",
        // Other spellings of tags and attributes.
        "<PTVALUES/>\n<PTEMPTY />\n<PTEMPTY/ >\n<PTEMPTY>\n</PTEMPTY >\n",
        "<PTVALUES count = \"5\" label= \"x\" weight =\"2\" >\n</PTVALUES>\n",
        "<PTVALUES count=5 label=x >\n</PTVALUES>\n",
        "<PTVALUES\tcount=\"5\"\r\n  label=\"a\tb\nc\">\n</PTVALUES>\n",
        "<PTVALUES count=\"5\"label=\"x\"weight=\"3\">\n</PTVALUES>\n",
        "<PTVALUES count=\"5\" / >\n</PTVALUES>\n",
        "<PTVALUES =\"5\" count=\"6\" >\n</PTVALUES>\n",
        "<PTVALUES label=\"a>b=c/d\" count=\"1\" count=\"2\" >\n</PTVALUES>\n",
        "<PTVALUES count=\"+5\" extra=\" 7\" weight=\" 1.5\" pair=\"0x10 inf\" >\n</PTVALUES>\n",
        "<PTVALUES count=\"12abc\" weight=\"1.5e\" colour=\"1,2 3\" >\n</PTVALUES>\n",
        "<PTCHILD nonsense=\"1\" extra=\"3\" >\n</PTCHILD>\n",
        "<PTVALUES count=\"1\" label=\"a\" />\n<PTVALUES label=\"b\" count=\"2\" />\n"
        "<PTVALUES count=\"3\" label=\"c\" weight=\"1\" />\n<PTVALUES count=\"4\" labe=\"d\" />\n"
        "<PTCHILD count=\"5\" label=\"e\" />\n<PTVALUES count=\"6\" label=\"f\" />\n"
        "<PTCHILD count=\"7\" label=\"g\" extra=\"8\" />\n<PTVALUES count=\"9\" label=\"h\" />\n",
        "<MYSTERY count=\"1\" >\n<PTVALUES count=\"2\" />\n</MYSTERY>\n<PTEMPTY />\n",
        "<PTVALUES count=\"1\">text and more</PTVALUES>\n",
        "</>\n<PTEMPTY />\n",
        "<PTDATA dataType=\"16\" elements=\"4\" >\n1  2\n\t3 ffff</PTDATA>\n",
        "<PTDATA dataType=\"16\" elements=\"3\" >\nx1 1g 100 </PTDATA>\n",
        "<PTDATA dataType=\"16\" elements=\"6\" >\nA0 Ff 0a\tb1\r\nc2  d </PTDATA>\n",
        "<PTDATA dataType=\"16\" elements=\"4\" >\nab cd ef0 12 </PTDATA>\n",
        "<PTDATA dataType=\"16\" elements=\"3\" >\nab cd\"ef\" </PTDATA>\n",
        "<PTDATA dataType=\"16\" elements=\"3\" >\nab cd<ef </PTDATA>\n",
        "<PTDATA dataType=\"16\" elements=\"2\" >\nab\xff  cd </PTDATA>\n",
        "<PTDATA dataType=\"0\" elements=\"4\" >\n+1 0x1p3 nan 1e-400 </PTDATA>\n",
        "<PTDATA dataType=\"0\" elements=\"9\" >\n1.000000000e+00x 123456789012345 -12345678901234 "
        "1.5000000000e+00 -2.500000000e+000 3.500000000e+00\t-4.500000000e-01\n\n5.000000000e+00"
        "\"6\" 2.500000000e+00</PTDATA>\n",
        "<PTDATA dataType=\"0\" elements=\"12\" >\n1.000000015e-01 -1.000000015e-01 1.000000000e+04 "
        "4.500000000e+01 \n0.000000000e+00 -0.000000000e+00 1.175494351e-38 7.006492322e-46 \n"
        "1.677721700e+07 3.402823466e+38 9.999999999e+37 1.000000000e-45 </PTDATA>\n",
        "<PTDATA dataType=\"16\" elements=\"3\" >\n1 2 </PTDATA>\n",
        "<PTDATA dataType=\"16\" elements=\"3\" />\n",
        "<PTDATA dataType=\"16\" elements=\"2\" >\n\"1\" 2 </PTDATA>\n",
        // Broken texts.
        "<PTVALUES count=\"1\" >\n",
        "<PTVALUES count=\"1",
        "</PTVALUES>\n</PTVALUES>\n",
        "<PTDATA dataType=\"16\" elements=\"3\" >\n1 2",
    };
    // The root's end tag is added to each of these later, also to the broken ones. In a text that
    // stops inside a quoted value it therefore becomes part of that value.
    std::vector<std::string> texts(std::begin(bodies), std::end(bodies));
    // The long attribute name is not a known one; the long label and then count follow it, so a
    // slip in passing over either would change what is found for count.
    texts.push_back("<PTVALUES " + longName + "=\"1\" label=\"" + longValue +
                    "\" count=\"9\" >\n</PTVALUES>\n");
    texts.push_back("<" + longName + " >\n</" + longName + ">\n<PTEMPTY />\n");
    std::string manyBytes = "<PTDATA dataType=\"16\" elements=\"64\" >\n";
    // A mix of one and two digits, "a 4c 4c a" and so on, with a line end before value 32, so
    // values start at uneven distances.
    for (int i = 0; i < 64; ++i) {
        manyBytes += (i % 32 == 0 && i != 0 ? "\n" : "") + std::string(i % 3 == 0 ? "a" : "4c") + " ";
    }
    texts.push_back(manyBytes + "</PTDATA>\n");
    // Long runs of bytes in the writer's form, read many at a time where the buffer holds them,
    // with a spelling of another form at offsets before, at and after the ends of those steps.
    const char* const breaks[] = {"\t", "   ", "\r\n", "ABC", "Ff", "g", "1<", "\"", ">", "=", "x", "\x80"};
    for (const char* brk : breaks) {
        // 12 breaks at 7 offsets with 2 counts give 168 texts. Some offsets fall between values
        // and others inside one, where the break splits or lengthens it.
        for (size_t offset :
             {size_t(0), size_t(5), size_t(30), size_t(31), size_t(32), size_t(33), size_t(95)}) {
            std::string run;
            // Started afresh for each text, so the runs are the same every time and differ only in
            // the break.
            uint32_t state = 7;
            for (int i = 0; i < 150; ++i) {
                // Unsigned arithmetic wraps by definition, which this sequence relies on. The
                // first step gives 3429651764, whose bits 16 to 23 are 0x6c, so the run starts
                // with "6c ".
                state = state * 1103515245u + 12345u;
                char value[8];
                std::snprintf(value, sizeof(value), "%x ", (state >> 16) & 0xFF);
                run += value;
                if (i % 32 == 31) {
                    run += "\n";
                }
            }
            // 150 values take at least 300 characters, so even offset 95 lies well inside the run.
            run.insert(std::min(offset, run.size()), brk);
            // 150 asks for the whole run, across the break. 20 values take at most 60 characters,
            // so with the break at 95 the reading must stop before it and leave the rest to the
            // walk as text.
            for (int elements : {150, 20}) {
                texts.push_back("<PTDATA dataType=\"16\" elements=\"" + std::to_string(elements) + "\" >\n" +
                                run + "</PTDATA>\n");
            }
        }
    }

    for (const std::string& body : texts) {
        const std::string xml = kHead + body + "</RUVVFILE>\n";
        SCOPED_TRACE(body);
        std::string byteWise;
        // The limit of 1 has to stay first, as its trace is the one the others are compared with.
        for (size_t rawLimit : {size_t(1), size_t(3), size_t(16), size_t(61), SIZE_MAX}) {
            SCOPED_TRACE(testing::Message() << "raw reads of at most " << rawLimit);
            stream = std::make_unique<TestSupport::MemoryStream>(std::vector<uint8_t>(xml.begin(), xml.end()),
                                                                 rawLimit, 65536);
            parser = std::make_unique<PXMLParser>(stream.get(), database);
            const PResult header = parser->readHeader();
            // The header's result is part of the trace, and the text is walked whatever it was, so
            // a difference at either stage makes the comparison fail.
            const std::string trace = std::to_string(header) + "\n" + traceWalk(*parser);
            if (rawLimit == 1) {
                byteWise = trace;
            } else {
                EXPECT_EQ(trace, byteWise);
            }
        }
    }
}

} // namespace
