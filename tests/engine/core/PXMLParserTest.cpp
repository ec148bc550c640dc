#include "support/ParserTestClasses.h"
#include "support/XmlFileEnvelope.h"

#include "base/PHalf.h"
#include "core/PBinaryParser.h"
#include "core/PDataType.h"
#include "core/PXMLParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ParserTest;
using Ruviv::PAttributeType;
using Ruviv::PParser;
using Ruviv::PResult;
using Ruviv::PXMLParser;

const std::string kHead(TestSupport::kXmlFileHead);

std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class XMLWriting : public ParserFixture
{
protected:
    void SetUp() override
    {
        ParserFixture::SetUp();
        stream = makeWriteStream();
        parser = std::make_unique<PXMLParser>(stream.get(), database);
        ASSERT_EQ(parser->beginFile(false), Ruviv::PE_RESULT_NO_ERROR);
    }
    // The text written after the declaration and root tag, with the root's end tag dropped.
    std::string body()
    {
        EXPECT_EQ(parser->endFile(), Ruviv::PE_RESULT_NO_ERROR);
        const std::string all = text(finish(*stream));
        EXPECT_EQ(all.substr(0, kHead.size()), kHead);
        const std::string end(TestSupport::kXmlFileTail);
        EXPECT_EQ(all.substr(all.size() - end.size()), end);
        return all.substr(kHead.size(), all.size() - kHead.size() - end.size());
    }

    std::unique_ptr<TestSupport::MemoryStream> stream;
    std::unique_ptr<PXMLParser> parser;
};

TEST_F(XMLWriting, StartTagLineAttributesAndChildren)
{
    const int32_t count = 3;
    const float weight = 1.0f;
    ASSERT_EQ(parser->beginElement(&valuesClass), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->setAttributeValue(Ids::count, PAttributeType::Integer, &count),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->setAttributeValue(Ids::weight, PAttributeType::Float, &weight),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->beginElement(&emptyClass), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->endEmptyElement(), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->beginElement(&childClass), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->setAttributeValue(Ids::label, PAttributeType::String, "a <b> c"),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->endEmptyElement(), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->endElement(&valuesClass), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(body(), "<PTVALUES count=\"3\" weight=\"1.000000000e+00\" >\n"
                      "<PTEMPTY  />\n"
                      "<PTCHILD label=\"a <b> c\"  />\n"
                      "</PTVALUES>\n");
}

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
    size_t start = written.find('\n') + 1;
    for (int line = 0; line < 3; ++line) {
        const size_t end = written.find('\n', start);
        const std::string row = written.substr(start, end - start);
        size_t values = 0;
        for (size_t at = row.find("e+"); at != std::string::npos; at = row.find("e+", at + 1)) {
            ++values;
            EXPECT_EQ(row[at + 4], ' ') << "every value is followed by a blank";
        }
        counts.push_back(values);
        start = end + 1;
    }
    EXPECT_EQ(counts, (std::vector<size_t>{8, 8, 1}));
    EXPECT_EQ(written.substr(written.find('\n') + 1, 16), "0.000000000e+00 ");
}

TEST_F(XMLWriting, DataKindsAndRefusals)
{
    const uint8_t bytes[3] = {0x0F, 0xA0, 0xFF};
    const int16_t shorts[2] = {-2, 7};
    const uint16_t half = Ruviv::floatToHalf(0.5f);
    const char characters[6] = {'h', 'e', 'l', 'l', 'o', '\0'};
    const char broken[3] = {'a', '\0', 'b'};
    ASSERT_EQ(parser->beginElement(&dataClass), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(16), bytes, 3), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(8), shorts, 2), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(24), &half, 1), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(parser->writeData(testDataType(28), characters, 6), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(parser->writeData(testDataType(28), broken, 3), Ruviv::PE_RESULT_INVALID_ARGUMENT)
        << "bytes after a zero byte would not read back";
    ASSERT_EQ(parser->endElement(&dataClass), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(body(), "<PTDATA >\nf a0 ff -2 7 5.000000000e-01 \"hello\"</PTDATA>\n");
}

TEST_F(XMLWriting, RefusesValuesTheTextCannotHold)
{
    ASSERT_EQ(parser->beginElement(&valuesClass), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(parser->setAttributeValue(Ids::label, PAttributeType::String, "say \"hi\""),
              Ruviv::PE_RESULT_INVALID_ARGUMENT);
    const std::string tooLong(PParser::kMaxStringLength + 1, 'x');
    EXPECT_EQ(parser->setAttributeValue(Ids::label, PAttributeType::String, tooLong.c_str()),
              Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(parser->setAttributeValue(Ids::label, PAttributeType::Integer, "x"),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    ASSERT_EQ(parser->endEmptyElement(), Ruviv::PE_RESULT_NO_ERROR);
    const int32_t count = 1;
    EXPECT_EQ(parser->setAttributeValue(Ids::count, PAttributeType::Integer, &count),
              Ruviv::PE_RESULT_CORRUPT_DATA)
        << "no open start tag";
}

class XMLReading : public ParserFixture
{
protected:
    PResult open(const std::string& xml)
    {
        stream = makeReadStream(std::vector<uint8_t>(xml.begin(), xml.end()));
        parser = std::make_unique<PXMLParser>(stream.get(), database);
        return parser->readHeader();
    }
    // Walks every element with ends; the parser's status afterwards.
    PResult walk()
    {
        for (int steps = 0; steps < 100000 && parser->nextElement(true); ++steps) {
        }
        return parser->getStatus();
    }

    std::unique_ptr<TestSupport::MemoryStream> stream;
    std::unique_ptr<PXMLParser> parser;
};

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
    const size_t consumed = stream->offset;
    ASSERT_TRUE(parser->nextElement(true));
    EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
    EXPECT_EQ(stream->offset, consumed) << "the end comes without reading further";
    ASSERT_TRUE(parser->nextElement(false));
    EXPECT_TRUE(parser->isCurrentElement(&emptyClass));
    EXPECT_FALSE(parser->nextElement(false));
    EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
}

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

TEST_F(XMLReading, HeaderAndStructureFailures)
{
    struct Case
    {
        const char* what;
        std::string xml;
        PResult header;
        PResult walked;
    };
    const std::string head = kHead;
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
        EXPECT_EQ(header == Ruviv::PE_RESULT_NO_ERROR ? walk() : header, c.walked);
    }
}

TEST_F(XMLReading, DataValuesAndTruncatedData)
{
    const std::string data = "<PTDATA >\n1 2 ffff\n</PTDATA>\n<PTDATA >\n\"hi\"</PTDATA>\n</RUVVFILE>\n";
    ASSERT_EQ(open(kHead + data), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(true));
    uint8_t bytes[3] = {};
    ASSERT_EQ(parser->readData(testDataType(16), bytes, 3), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(bytes[2], 0xFF) << "hexadecimal digits beyond a byte keep its low bits";
    ASSERT_TRUE(parser->nextElement(true));
    EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
    ASSERT_TRUE(parser->nextElement(true));
    char characters[5] = {'x', 'x', 'x', 'x', 'x'};
    ASSERT_EQ(parser->readData(testDataType(28), characters, 5), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(std::string(characters, 5), std::string("hi\0\0\0", 5));
    EXPECT_EQ(walk(), Ruviv::PE_RESULT_NO_ERROR);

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
    const std::string label = "a  <b>\t= c" + std::string(3000, 'r');
    const std::string xml = kHead + "<PTVALUES   count=\"12345\"\n\t label=\"" + label +
                            "\"  />\n<PTDATA >\n7  \n 8 ab\n</PTDATA>\n<PTDATA >\n\"" + std::string(2500, 'h') +
                            "\"</PTDATA>\n</RUVVFILE>\n";
    for (size_t rawLimit : {size_t(1), size_t(7), size_t(2047), SIZE_MAX}) {
        SCOPED_TRACE(testing::Message() << "raw reads of at most " << rawLimit);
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
        ASSERT_TRUE(parser->nextElement(true));
        ASSERT_TRUE(parser->nextElement(true));
        uint8_t bytes[3] = {};
        ASSERT_EQ(parser->readData(testDataType(16), bytes, 3), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(bytes[0], 7);
        EXPECT_EQ(bytes[1], 8);
        EXPECT_EQ(bytes[2], 0xAB);
        ASSERT_TRUE(parser->nextElement(true));
        ASSERT_TRUE(parser->nextElement(true));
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
    float weight = 3.25e-7f;
    float colour[4] = {1.0f / 3.0f, -0.0f, 65504.0f, 1e30f};
    uint16_t halves[3] = {Ruviv::floatToHalf(0.1f), Ruviv::floatToHalf(-2.5f), 0x0001};
    int32_t integers[3] = {INT32_MIN, -1, INT32_MAX};
    char characters[8] = {'c', 'o', 'd', 'e', '\0', '\0', '\0', '\0'};
};

PResult writeTree(PParser& p, const TreeValues& v)
{
    const int32_t halfType = 24;
    const int32_t intType = 20;
    const int32_t charType = 28;
    const int32_t three = 3;
    const int32_t eight = 8;
    PResult r = p.beginElement(&valuesClass);
    r = r ? r : p.setAttributeValue(Ids::count, PAttributeType::Integer, &v.count);
    r = r ? r : p.setAttributeValue(Ids::weight, PAttributeType::Float, &v.weight);
    r = r ? r : p.setAttributeValue(Ids::colour, PAttributeType::Float4, v.colour);
    r = r ? r : p.setAttributeValue(Ids::label, PAttributeType::String, "");
    r = r ? r : p.beginElement(&dataClass);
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
    if (!p.nextElement(true) || !p.isCurrentElement(&valuesClass)) {
        return Ruviv::PE_RESULT_CORRUPT_DATA;
    }
    const char* label = nullptr;
    if (!p.getAttributeValue(Ids::count, &v.count) || !p.getAttributeValue(Ids::weight, &v.weight) ||
        !p.getAttributeValue(Ids::colour, v.colour) || !p.readStringAttribute(Ids::label, label) ||
        *label != 0) {
        return Ruviv::PE_RESULT_CORRUPT_DATA;
    }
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
            return r ? r : Ruviv::PE_RESULT_CORRUPT_DATA;
        }
    }
    return p.nextElement(true) && p.isCurrentElement(PParser::getEndMarker()) ? Ruviv::PE_RESULT_NO_ERROR
                                                                              : Ruviv::PE_RESULT_CORRUPT_DATA;
}

std::vector<uint8_t> save(Ruviv::PDatabase* database, const TreeValues& values, bool binary)
{
    auto stream = makeWriteStream();
    std::unique_ptr<PParser> parser;
    if (binary) {
        parser = std::make_unique<Ruviv::PBinaryParser>(stream.get(), database);
    } else {
        parser = std::make_unique<PXMLParser>(stream.get(), database);
    }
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
    values.count = 0;
    values.weight = 0;
    EXPECT_EQ(parser->readHeader(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(readTree(*parser, values), Ruviv::PE_RESULT_NO_ERROR);
    if (!binary) {
        EXPECT_TRUE(parser->nextElement(true) && parser->isCurrentElement(PParser::getEndMarker()))
            << "the end of RUVVFILE";
    }
    EXPECT_FALSE(parser->nextElement(true));
    EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
    return values;
}

TEST_F(XMLReading, BinaryToXMLToBinaryKeepsValuesAndBytes)
{
    const TreeValues original;
    const std::vector<uint8_t> binary = save(database, original, true);
    const TreeValues fromBinary = load(database, binary, true);
    const std::vector<uint8_t> xml = save(database, fromBinary, false);
    const TreeValues fromXML = load(database, xml, false);
    EXPECT_EQ(fromXML.count, original.count);
    EXPECT_EQ(std::memcmp(&fromXML.weight, &original.weight, 4), 0);
    EXPECT_EQ(std::memcmp(fromXML.colour, original.colour, sizeof(original.colour)), 0) << text(xml);
    EXPECT_EQ(std::memcmp(fromXML.halves, original.halves, sizeof(original.halves)), 0);
    EXPECT_EQ(std::memcmp(fromXML.integers, original.integers, sizeof(original.integers)), 0);
    EXPECT_EQ(std::memcmp(fromXML.characters, original.characters, sizeof(original.characters)), 0);
    EXPECT_EQ(save(database, fromXML, true), binary);
    EXPECT_EQ(save(database, fromXML, false), xml);
}

} // namespace
