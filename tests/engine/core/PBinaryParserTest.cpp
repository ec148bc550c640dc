/*
 * Checks binary saving and loading of element trees from both sides. The golden tests let
 * writeBinary replay a callback in both save passes and compare the bytes with sizes worked out by
 * hand. The reading tests feed such files, or bytes assembled by handFile and the small builders
 * beside it, to a fresh parser through open(), which also reads the header. They then step with
 * nextElement until it returns false and ask getStatus whether that was the end of the file or a
 * failure. Words are four bytes, most significant first, and a size counts only bytes after its
 * own field.
 */
#include "support/ParserTestClasses.h"

#include "core/PBinaryParser.h"
#include "core/PDataType.h"
#include "core/PLinkProxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ParserTest;
using Ruviv::PAttributeType;
using Ruviv::PBinaryParser;
using Ruviv::PParser;
using Ruviv::PResult;

using WriteTree = std::function<PResult(PParser&)>;

// Runs both passes of a binary save over the same calls.
std::vector<uint8_t> writeBinary(Ruviv::PDatabase* database, const WriteTree& tree)
{
    // The parser is given a raw pointer, so the stream is declared first and destroyed last.
    auto stream = makeWriteStream();
    PBinaryParser parser(stream.get(), database);
    // The callback runs twice, first with beginFile(true) and then with beginFile(false), so it
    // must make the same calls with the same values each time. The checks are EXPECT because
    // ASSERT needs a function returning void; after a failure the bytes are still returned and
    // compared.
    for (int pass = 1; pass >= 0; --pass) {
        EXPECT_EQ(parser.beginFile(pass == 1), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(tree(parser), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(parser.endFile(), Ruviv::PE_RESULT_NO_ERROR);
    }
    return finish(*stream);
}

// Writes a whole element with no attributes, data or children. endEmptyElement also closes
// elements that hold only attributes, as later tests do; elements with data or children are closed
// with endElement and their class.
PResult writeEmpty(PParser& parser)
{
    PResult result = parser.beginElement(&emptyClass);
    return result != Ruviv::PE_RESULT_NO_ERROR ? result : parser.endEmptyElement();
}

// The file's first element starts after the magic, file length, both counts and the schema.
size_t firstElementOffset(const std::vector<uint8_t>& file)
{
    // Magic, file length, attribute table size and class count take four bytes each, so the schema
    // starts at 16.
    size_t offset = 16;
    const uint32_t classes = wordAt(file, 12);
    for (uint32_t c = 0; c < classes; ++c) {
        // Steps over the class index, then over the name with its length word, then over the
        // attribute count; each attribute is again an index and a name. For a schema of PTEMPTY
        // alone this gives 16 + 4 + (4 + 7) + 4 = 35.
        offset += 4;
        offset += 4 + wordAt(file, offset);
        const uint32_t attributes = wordAt(file, offset);
        offset += 4;
        for (uint32_t a = 0; a < attributes; ++a) {
            offset += 4;
            offset += 4 + wordAt(file, offset);
        }
    }
    return offset;
}

// Walks the schema just as firstElementOffset does, but keeps the class names in file order, so a
// change to the schema layout must be made in both loops.
std::vector<std::string> schemaClassNames(const std::vector<uint8_t>& file)
{
    std::vector<std::string> names;
    size_t offset = 16;
    for (uint32_t c = 0; c < wordAt(file, 12); ++c) {
        offset += 4;
        const uint32_t length = wordAt(file, offset);
        names.emplace_back(reinterpret_cast<const char*>(file.data() + offset + 4), length);
        offset += 4 + length;
        const uint32_t attributes = wordAt(file, offset);
        offset += 4;
        for (uint32_t a = 0; a < attributes; ++a) {
            offset += 4;
            offset += 4 + wordAt(file, offset);
        }
    }
    return names;
}

using ParserBinaryGolden = ParserFixture;

// The length word 39 covers all that follows it: 8 bytes for the two counts, 19 for the schema
// entry of PTEMPTY and 12 for the element. The second count is the number of classes, while the
// first is the number of attributes plus one, hence 1 for a file without attributes. The element
// itself is class index 1, size 4 for its block field, and an empty attribute block.
TEST_F(ParserBinaryGolden, EmptyElementIsTwelveBytes)
{
    const std::vector<uint8_t> file = writeBinary(database, writeEmpty);
    std::vector<uint8_t> expected = {'R', 'U', 'V', 'V'};
    putWord(expected, 39);
    putWord(expected, 1);
    putWord(expected, 1);
    putWord(expected, 1);
    putText(expected, "PTEMPTY");
    putWord(expected, 0);
    putWord(expected, 1);
    putWord(expected, 4);
    putWord(expected, 0);
    EXPECT_EQ(file, expected);
}

// The element size counts the four-byte attribute block size as well as the data, so 4 + 64 = 68,
// while the block size stays 0 because writeData adds no attribute. The data follows the 12 bytes
// of element header directly.
TEST_F(ParserBinaryGolden, SixtyFourBytesOfDataMakeElementSize68)
{
    float matrix[16];
    for (int i = 0; i < 16; ++i) {
        matrix[i] = static_cast<float>(i);
    }
    const std::vector<uint8_t> file = writeBinary(database, [&](PParser& parser) {
        PResult result = parser.beginElement(&dataClass);
        if (result == Ruviv::PE_RESULT_NO_ERROR) {
            result = parser.writeData(testDataType(30), matrix, 1);
        }
        return result != Ruviv::PE_RESULT_NO_ERROR ? result : parser.endElement(&dataClass);
    });
    const size_t element = firstElementOffset(file);
    EXPECT_EQ(wordAt(file, element + 4), 68u);
    EXPECT_EQ(wordAt(file, element + 8), 0u);
    ASSERT_EQ(file.size(), element + 12 + 64);
    // The second float of the matrix is 1.0f, whose bits are 0x3F800000; the first is 0 and would
    // read the same in either byte order.
    EXPECT_EQ(wordAt(file, element + 12 + 4), 0x3F800000u) << "floats are stored big-endian";
}

// A string value is a character count followed by the characters without a terminator, so "abc"
// has value size 4 + 3 = 7. With its index and size words the attribute takes 4 + 4 + 7 = 15
// bytes, which is the block size at element + 8.
TEST_F(ParserBinaryGolden, StringAbcIsIndexSizeSevenCountThree)
{
    const std::vector<uint8_t> file = writeBinary(database, [](PParser& parser) {
        PResult result = parser.beginElement(&valuesClass);
        if (result == Ruviv::PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(Ids::label, PAttributeType::String, "abc");
        }
        return result != Ruviv::PE_RESULT_NO_ERROR ? result : parser.endEmptyElement();
    });
    const size_t element = firstElementOffset(file);
    EXPECT_EQ(wordAt(file, element + 8), 15u);
    EXPECT_EQ(wordAt(file, element + 12), 1u) << "the only attribute of the file gets index 1";
    EXPECT_EQ(wordAt(file, element + 16), 7u);
    EXPECT_EQ(wordAt(file, element + 20), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + element + 24), 3), "abc");
}

// One link target and the text expected for it. The three flags choose the target in the test's
// loop, and textLength is the count word in the file, to which the value size adds four.
struct LinkCase
{
    const char* what;
    bool otherDatabase;
    bool saveDisabled;
    bool unresolved;
    uint32_t textLength;
    std::string text;
};

// A link is stored as text in the same form as a string. A target in the database being saved is
// written as "#name", one in another database with that database's name in front. Both databases
// hold an object called "abcd", so only the prefix can make the lengths 5 and 11 differ.
TEST_F(ParserBinaryGolden, LinkTextLengths)
{
    Ruviv::PDatabase* models = makeDatabase("models");
    TestObject* local = nullptr;
    TestObject* remote = nullptr;
    TestObject* hidden = nullptr;
    ASSERT_EQ(database->createObject("abcd", local), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(models->createObject("abcd", remote), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->createObject("gone", hidden), Ruviv::PE_RESULT_NO_ERROR);
    hidden->setSaveDisabled(true);

    // The save-disabled case expects one NUL character, built with an explicit count because a
    // string made from a literal would stop at the NUL and be empty. That keeps it distinct from
    // the unresolved link, whose count is 0.
    const LinkCase cases[] = {
        {"same database", false, false, false, 5, "#abcd"},
        {"other database", true, false, false, 11, "models#abcd"},
        {"save-disabled target", false, true, false, 1, std::string(1, '\0')},
        {"unresolved without request", false, false, true, 0, ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The proxy gets the address of this pointer, not the object, so the variable has to live
        // until writeBinary has finished both passes.
        Ruviv::PObject* field = c.unresolved      ? nullptr
                                : c.saveDisabled  ? hidden
                                : c.otherDatabase ? remote
                                                  : local;
        const Ruviv::PLinkProxy<Ruviv::PObject> proxy(&field);
        const std::vector<uint8_t> file = writeBinary(database, [&](PParser& parser) {
            PResult result = parser.beginElement(&valuesClass);
            if (result == Ruviv::PE_RESULT_NO_ERROR) {
                result = parser.writeLinkAttribute(Ids::target, PAttributeType::Link, proxy);
            }
            return result != Ruviv::PE_RESULT_NO_ERROR ? result : parser.endEmptyElement();
        });
        const size_t element = firstElementOffset(file);
        EXPECT_EQ(wordAt(file, element + 16), c.textLength + 4);
        EXPECT_EQ(wordAt(file, element + 20), c.textLength);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + element + 24), c.textLength),
                  c.text);
    }
}

// No PTVALUES element is written, yet the class appears in the schema because it declares the
// count attribute that PTCHILD inherits. In order of use PTVALUES would come before PTEMPTY; the
// expected list is alphabetical. Writing the pair of elements twice shows that repeated use adds
// neither a class nor an attribute: the table size stays 1 + 1 = 2.
TEST_F(ParserBinaryGolden, InheritedAttributeListsItsClassAndClassesSortByName)
{
    const WriteTree tree = [](PParser& parser) {
        for (int i = 0; i < 2; ++i) {
            const int32_t count = i;
            PResult result = parser.beginElement(&childClass);
            if (result == Ruviv::PE_RESULT_NO_ERROR) {
                result = parser.setAttributeValue(Ids::count, PAttributeType::Integer, &count);
            }
            if (result == Ruviv::PE_RESULT_NO_ERROR) {
                result = parser.endEmptyElement();
            }
            if (result == Ruviv::PE_RESULT_NO_ERROR) {
                result = writeEmpty(parser);
            }
            if (result != Ruviv::PE_RESULT_NO_ERROR) {
                return result;
            }
        }
        return Ruviv::PE_RESULT_NO_ERROR;
    };
    const std::vector<uint8_t> file = writeBinary(database, tree);
    EXPECT_EQ(schemaClassNames(file), (std::vector<std::string>{"PTCHILD", "PTEMPTY", "PTVALUES"}));
    EXPECT_EQ(wordAt(file, 8), 2u) << "one attribute plus one";
    EXPECT_EQ(writeBinary(database, tree), file) << "the same database gives the same bytes";
}

// Every refused call reports its own reason and leaves the parser usable for the next one, unlike
// a failed read, which is final. The first call has to come before beginElement, since it tests
// writing without an open element; the others need one open to get as far as their own check.
TEST_F(ParserBinaryGolden, WriterRefusals)
{
    auto stream = makeWriteStream();
    PBinaryParser parser(stream.get(), database);
    ASSERT_EQ(parser.beginFile(true), Ruviv::PE_RESULT_NO_ERROR);
    const int32_t value = 1;
    EXPECT_EQ(parser.writeAttribute(Ids::count, PAttributeType::Integer, &value),
              Ruviv::PE_RESULT_CORRUPT_DATA)
        << "no open element";
    ASSERT_EQ(parser.beginElement(&valuesClass), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(parser.writeAttribute(Ids::count, PAttributeType::Integer, nullptr),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    // The given type must match the declared one: count is an integer, so Float is refused, and
    // label is a plain string, so Link is refused although both are stored as text.
    EXPECT_EQ(parser.writeAttribute(Ids::count, PAttributeType::Float, &value),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(parser.writeAttribute(Ids::label, PAttributeType::Link, "x"),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    // One character over the limit, the shortest string that has to be refused.
    const std::string tooLong(PParser::kMaxStringLength + 1, 'x');
    EXPECT_EQ(parser.writeAttribute(Ids::label, PAttributeType::String, tooLong.c_str()),
              Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(parser.writeAttribute(0, PAttributeType::Integer, &value), Ruviv::PE_RESULT_CORRUPT_DATA);
}

// Reading.

class BinaryReading : public ParserFixture
{
protected:
    // Starts over with a new stream and parser, so nothing from an earlier file carries on, and
    // returns the result of reading the header. The parser stays in place when that fails, which
    // lets tests check that nextElement then returns false. rawLimit caps the bytes of one raw
    // read.
    PResult open(const std::vector<uint8_t>& bytes, size_t rawLimit = SIZE_MAX)
    {
        stream = std::make_unique<TestSupport::MemoryStream>(bytes, rawLimit);
        parser = std::make_unique<PBinaryParser>(stream.get(), database);
        return parser->readHeader();
    }

    // Declared before the parser, which holds a raw pointer to it, so that members are destroyed
    // in the right order: parser first, then stream.
    std::unique_ptr<TestSupport::MemoryStream> stream;
    std::unique_ptr<PBinaryParser> parser;
};

// Raw reads of any size leave the small attribute blocks of these files whole in the stream's
// buffer, where the reader takes them in place; raw reads of 3 bytes leave nearly every block split
// across refills, so the reader copies it first. Both must read the same.
constexpr size_t kRawLimits[] = {SIZE_MAX, 3};

// Writes PTVALUES with two children, a data element and an empty one, and reads the tree back once
// for each raw read limit. With nextElement(true) every element is followed, after its children,
// by an end marker, also the empty one, so the expected sequence is values, data, end, empty, end,
// end.
TEST_F(BinaryReading, ReadsBackEveryValueTypeDataAndNesting)
{
    const uint16_t shorts[6] = {1, 2, 0xFFFF, 7, 8, 9};
    const std::vector<uint8_t> file = writeBinary(database, [&](PParser& p) {
        const int32_t count = -7;
        const float weight = 1.5f;
        const float pair[2] = {1, 2};
        const float point[3] = {3, 4, 5};
        const float colour[4] = {6, 7, 8, 9};
        const int32_t type = 14;
        const int32_t elements = 2;
        PResult r = p.beginElement(&valuesClass);
        // Each step runs only while r is PE_RESULT_NO_ERROR, which must be zero for this, so the
        // first error skips the remaining calls and is the one returned.
        r = r ? r : p.setAttributeValue(Ids::count, PAttributeType::Integer, &count);
        r = r ? r : p.setAttributeValue(Ids::label, PAttributeType::String, "abc");
        r = r ? r : p.setAttributeValue(Ids::weight, PAttributeType::Float, &weight);
        r = r ? r : p.setAttributeValue(Ids::pair, PAttributeType::Float2, pair);
        r = r ? r : p.setAttributeValue(Ids::point, PAttributeType::Float3, point);
        r = r ? r : p.setAttributeValue(Ids::colour, PAttributeType::Float4, colour);
        r = r ? r : p.beginElement(&dataClass);
        r = r ? r : p.setAttributeValue(Ids::dataType, PAttributeType::Integer, &type);
        r = r ? r : p.setAttributeValue(Ids::elements, PAttributeType::Integer, &elements);
        // Two elements of this type cover all six shorts, three in each, as the comparison of the
        // whole array after readData shows.
        r = r ? r : p.writeData(testDataType(14), shorts, 2);
        r = r ? r : p.endElement(&dataClass);
        r = r ? r : writeEmpty(p);
        return r ? r : p.endElement(&valuesClass);
    });

    for (const size_t rawLimit : kRawLimits) {
        SCOPED_TRACE(testing::Message() << "raw reads of at most " << rawLimit << " bytes");
        ASSERT_EQ(open(file, rawLimit), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_TRUE(parser->nextElement(true));
        ASSERT_TRUE(parser->isCurrentElement(&valuesClass));
        int32_t count = 0;
        float weight = 0;
        float pair[2] = {};
        float point[3] = {};
        float colour[4] = {};
        const char* label = nullptr;
        EXPECT_TRUE(parser->getAttributeValue(Ids::count, &count));
        EXPECT_TRUE(parser->getAttributeValue(Ids::weight, &weight));
        EXPECT_TRUE(parser->getAttributeValue(Ids::pair, pair));
        EXPECT_TRUE(parser->getAttributeValue(Ids::point, point));
        EXPECT_TRUE(parser->getAttributeValue(Ids::colour, colour));
        ASSERT_TRUE(parser->readStringAttribute(Ids::label, label));
        EXPECT_EQ(count, -7);
        EXPECT_EQ(weight, 1.5f);
        EXPECT_EQ(pair[1], 2.0f);
        EXPECT_EQ(point[2], 5.0f);
        EXPECT_EQ(colour[3], 9.0f);
        EXPECT_STREQ(label, "abc");
        const char* again = nullptr;
        EXPECT_TRUE(parser->readStringAttribute(Ids::label, again));
        EXPECT_EQ(again, label) << "a string read twice yields the same address";
        // Asking for an integer attribute as a string returns false and leaves the pointer as it
        // was.
        const char* notText = nullptr;
        EXPECT_FALSE(parser->readStringAttribute(Ids::count, notText));
        EXPECT_EQ(notText, nullptr);

        ASSERT_TRUE(parser->nextElement(true));
        ASSERT_TRUE(parser->isCurrentElement(&dataClass));
        // Attribute values belong to the current element only. PTVALUES had a count of -7, so a
        // value left over from it would replace 12345 here.
        int32_t untouched = 12345;
        EXPECT_FALSE(parser->getAttributeValue(Ids::count, &untouched))
            << "given by the earlier element only";
        EXPECT_EQ(untouched, 12345);
        uint16_t read[6] = {};
        ASSERT_EQ(parser->readData(testDataType(14), read, 2), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(std::memcmp(read, shorts, sizeof(shorts)), 0);
        ASSERT_TRUE(parser->nextElement(true));
        EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
        ASSERT_TRUE(parser->nextElement(true));
        EXPECT_TRUE(parser->isCurrentElement(&emptyClass));
        ASSERT_TRUE(parser->nextElement(true));
        EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
        ASSERT_TRUE(parser->nextElement(true));
        EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
        // False alone does not tell the end of the file from an error, so the status is checked as
        // well.
        EXPECT_FALSE(parser->nextElement(true));
        EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
    }
}

// Each open element holds two size fields, so the writer's stack of open fields grows many times
// over, and every element keeps its own count through the nesting.
TEST_F(BinaryReading, ElementsNestedToTheDepthLimitRoundTrip)
{
    const std::vector<uint8_t> file = writeBinary(database, [](PParser& p) {
        PResult r = Ruviv::PE_RESULT_NO_ERROR;
        // Opens every element before closing one, so each lies inside the one before, and gives
        // each its level as count. The second loop then closes them from the inside out.
        for (int32_t level = 0;
             level < static_cast<int32_t>(PParser::kMaxDepth) && r == Ruviv::PE_RESULT_NO_ERROR; ++level) {
            r = p.beginElement(&valuesClass);
            r = r ? r : p.setAttributeValue(Ids::count, PAttributeType::Integer, &level);
        }
        for (uint32_t level = 0; level < PParser::kMaxDepth && r == Ruviv::PE_RESULT_NO_ERROR; ++level) {
            r = p.endElement(&valuesClass);
        }
        return r;
    });
    ASSERT_EQ(open(file), Ruviv::PE_RESULT_NO_ERROR);
    for (int32_t level = 0; level < static_cast<int32_t>(PParser::kMaxDepth); ++level) {
        ASSERT_TRUE(parser->nextElement(true)) << "level " << level;
        int32_t count = -1;
        ASSERT_TRUE(parser->getAttributeValue(Ids::count, &count));
        ASSERT_EQ(count, level);
    }
    // With all elements nested, the starts come first and then one end marker for each, so nothing
    // but markers may be left here.
    uint32_t ends = 0;
    while (parser->nextElement(true)) {
        EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
        ++ends;
    }
    EXPECT_EQ(ends, PParser::kMaxDepth);
    EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
}

// The hidden element has an empty child, and another empty element follows it at the top level.
// Only the second may be reported: if just the hidden element's own header were skipped, its child
// would appear first and the second nextElement would succeed.
TEST_F(BinaryReading, SkipsUnknownClassesWithTheirChildren)
{
    const std::vector<uint8_t> file = writeBinary(database, [](PParser& p) {
        const int32_t secret = 9;
        PResult r = p.beginElement(&hiddenClass);
        r = r ? r : p.setAttributeValue(Ids::secret, PAttributeType::Integer, &secret);
        r = r ? r : writeEmpty(p);
        r = r ? r : p.endElement(&hiddenClass);
        return r ? r : writeEmpty(p);
    });
    // The class has to be registered while the file is written and unknown when it is read, so
    // this stands between the two.
    hiddenClass.unregisterClass();
    ASSERT_EQ(open(file), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(false));
    EXPECT_TRUE(parser->isCurrentElement(&emptyClass));
    EXPECT_FALSE(parser->nextElement(false));
    EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
    // The class object outlives this test, so it is registered again for the tests that run after
    // it.
    hiddenClass.registerClass();
}

// Hand-made files: header, a schema of PTVALUES (attributes "bogus" 1, "count" 2, "label" 3) and
// PTEMPTY, then the given element bytes.
std::vector<uint8_t> handFile(const std::vector<uint8_t>& tree, uint32_t tableSize = 4,
                              uint32_t classCount = 2, int64_t lengthDelta = 0)
{
    // The schema takes 78 bytes, 59 for PTVALUES and 19 for PTEMPTY, so a file without elements
    // has length word 8 + 78 = 86 and its first element would start at offset 94. The default
    // table size 4 is three attributes plus one. The other parameters let a header word disagree
    // with the bytes that follow.
    std::vector<uint8_t> schema;
    putWord(schema, 1);
    putText(schema, "PTVALUES");
    putWord(schema, 3);
    putWord(schema, 1);
    putText(schema, "bogus");
    putWord(schema, 2);
    putText(schema, "count");
    putWord(schema, 3);
    putText(schema, "label");
    putWord(schema, 2);
    putText(schema, "PTEMPTY");
    putWord(schema, 0);
    std::vector<uint8_t> file = {'R', 'U', 'V', 'V'};
    putWord(file, static_cast<uint32_t>(8 + schema.size() + tree.size() + lengthDelta));
    putWord(file, tableSize);
    putWord(file, classCount);
    file.insert(file.end(), schema.begin(), schema.end());
    file.insert(file.end(), tree.begin(), tree.end());
    return file;
}

// Builds one element with a correct size: the block size field, the attributes and the body, which
// holds either data or complete child elements. An element without either is 12 bytes long with
// size 4; wrapping it in another gives an outer size of 4 + 12 = 16.
std::vector<uint8_t> element(uint32_t classIndex, const std::vector<uint8_t>& attributes,
                             const std::vector<uint8_t>& body = {})
{
    std::vector<uint8_t> bytes;
    putWord(bytes, classIndex);
    putWord(bytes, static_cast<uint32_t>(4 + attributes.size() + body.size()));
    putWord(bytes, static_cast<uint32_t>(attributes.size()));
    bytes.insert(bytes.end(), attributes.begin(), attributes.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// An attribute with a four-byte value, 12 bytes in all: index, value size 4 and the value.
std::vector<uint8_t> intValue(uint32_t index, uint32_t value)
{
    std::vector<uint8_t> bytes;
    putWord(bytes, index);
    putWord(bytes, 4);
    putWord(bytes, value);
    return bytes;
}

// The value size is passed separately so that it can contradict the count. A well-formed string
// has valueSize equal to count + 4, as in stringValue(3, 2, 6) for "xx".
std::vector<uint8_t> stringValue(uint32_t index, uint32_t count, uint32_t valueSize)
{
    std::vector<uint8_t> bytes;
    putWord(bytes, index);
    putWord(bytes, valueSize);
    putWord(bytes, count);
    bytes.insert(bytes.end(), count, 'x');
    return bytes;
}

// An unknown value of 5000 bytes makes the block larger than the stream's buffer of 2048 bytes.
TEST_F(BinaryReading, SkipsUnknownAttributesByTheirSize)
{
    // The unknown value comes first, so label and count are found only if exactly its size is
    // skipped. Six is not a multiple of four, which would expose skipping by whole words; the
    // block is then 14 + 14 + 12 = 40 bytes long, against 5034 with the large value. Label also
    // stands before count although its index is higher, so values need not come in index order.
    for (const uint32_t unknownSize : {6u, 5000u}) {
        std::vector<uint8_t> attributes;
        putWord(attributes, 1);
        putWord(attributes, unknownSize);
        attributes.insert(attributes.end(), unknownSize, 0xA5);
        const std::vector<uint8_t> text = stringValue(3, 2, 6);
        attributes.insert(attributes.end(), text.begin(), text.end());
        const std::vector<uint8_t> number = intValue(2, 42);
        attributes.insert(attributes.end(), number.begin(), number.end());
        for (const size_t rawLimit : kRawLimits) {
            SCOPED_TRACE(testing::Message()
                         << unknownSize << " unknown bytes, raw reads of at most " << rawLimit);
            ASSERT_EQ(open(handFile(element(1, attributes)), rawLimit), Ruviv::PE_RESULT_NO_ERROR);
            ASSERT_TRUE(parser->nextElement(true));
            int32_t value = 0;
            EXPECT_TRUE(parser->getAttributeValue(Ids::count, &value));
            EXPECT_EQ(value, 42);
            const char* label = nullptr;
            ASSERT_TRUE(parser->readStringAttribute(Ids::label, label));
            EXPECT_STREQ(label, "xx");
            ASSERT_TRUE(parser->nextElement(true));
            EXPECT_TRUE(parser->isCurrentElement(PParser::getEndMarker()));
            EXPECT_FALSE(parser->nextElement(true));
            EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
}

// The file ends right after the schema, exactly where its length says, so the first nextElement
// returns false without an error.
TEST_F(BinaryReading, SchemaWithoutElementsHoldsNone)
{
    ASSERT_EQ(open(handFile({})), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_FALSE(parser->nextElement(true));
    EXPECT_EQ(parser->getStatus(), Ruviv::PE_RESULT_NO_ERROR);
}

// Wraps an innermost PTEMPTY in depth more, which gives depth + 1 levels: nested(0) is a single
// element.
std::vector<uint8_t> nested(uint32_t depth)
{
    std::vector<uint8_t> bytes = element(2, {});
    for (uint32_t i = 0; i < depth; ++i) {
        bytes = element(2, {}, bytes);
    }
    return bytes;
}

// Drops bytes from the end but leaves the length word alone, so the file still claims its full
// size.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// Overwrites one word of a finished file, most significant byte first, and returns the changed
// copy; the caller must keep offset + 3 inside the file.
std::vector<uint8_t> withWord(std::vector<uint8_t> bytes, size_t offset, uint32_t value)
{
    bytes[offset] = static_cast<uint8_t>(value >> 24);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 16);
    bytes[offset + 2] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 3] = static_cast<uint8_t>(value);
    return bytes;
}

// One class whose name has 1025 characters, one over the limit. All lengths and counts agree with
// the bytes, so only the name length can be refused.
std::vector<uint8_t> longName()
{
    std::vector<uint8_t> file = {'R', 'U', 'V', 'V'};
    std::vector<uint8_t> schema;
    putWord(schema, 1);
    putText(schema, std::string(1025, 'N'));
    putWord(schema, 0);
    putWord(file, static_cast<uint32_t>(8 + schema.size()));
    putWord(file, 1);
    putWord(file, 1);
    file.insert(file.end(), schema.begin(), schema.end());
    return file;
}

// A damaged file and the one result it must give, whether the header or a later nextElement
// reports it.
struct CorruptCase
{
    const char* what;
    std::vector<uint8_t> file;
    PResult expected;
};

// Sizes, counts and indexes that contradict each other or break a limit give
// PE_RESULT_CORRUPT_DATA; a file that ends before its own length says gives
// PE_RESULT_INSUFFICIENT_DATA. Each case must give the same result for both raw read limits, so
// the outcome may not depend on how the bytes arrive.
TEST_F(BinaryReading, CorruptFilesFailWithADefinedResult)
{
    const std::vector<uint8_t> good = handFile(element(1, intValue(2, 5)));
    // The only element of the good file takes 24 bytes: 12 of header and 12 for one integer. From
    // tree, the element size is at +4, the block size at +8, the attribute index at +12 and the
    // value size at +16, which are the offsets patched below.
    const size_t tree = good.size() - 24;
    std::vector<uint8_t> badIndexAttributes = intValue(4, 1);
    const std::vector<uint8_t> count = intValue(2, 5);
    badIndexAttributes.insert(badIndexAttributes.end(), count.begin(), count.end());
    const std::vector<uint8_t> badIndexFirst = handFile(element(1, badIndexAttributes));
    std::vector<uint8_t> badMagic = good;
    badMagic[3] = 'X';

    // Attribute indexes must be below the table size, so a size of 3 already makes label's index 3
    // invalid. The string of 5000 has a matching value size of 5004 and fails on its length alone.
    // The cut element header claims 8 bytes of tree where an element needs 12, so it is corrupt by
    // the stated length, even though only 6 bytes are present.
    const CorruptCase cases[] = {
        {"bad magic", badMagic, Ruviv::PE_RESULT_CORRUPT_DATA},
        {"truncated header", truncated(good, good.size() - 6), Ruviv::PE_RESULT_INSUFFICIENT_DATA},
        {"file length below the counts", withWord(good, 4, 4), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"class count beyond the file", handFile({}, 4, 0xFFFFFFFFu), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"table size beyond the schema", handFile({}, 1000000), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"schema attribute index beyond the table", handFile({}, 3), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"schema name over 1024 characters", longName(), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"class index beyond the counts", handFile(element(3, {})), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"class index 0", handFile(element(0, {})), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"attribute index beyond the counts", handFile(element(1, intValue(4, 1))),
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"string count 5000", handFile(element(1, stringValue(3, 5000, 5004))),
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"string count beyond its value size", handFile(element(1, stringValue(3, 9, 7))),
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"value size beyond the block", withWord(good, tree + 16, 400), Ruviv::PE_RESULT_CORRUPT_DATA},
        // A value-by-value read meets the bad index before the missing bytes.
        {"bad attribute index in a block the file cuts short", truncated(badIndexFirst, 2),
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"good value in a block the file cuts short", truncated(good, 2), Ruviv::PE_RESULT_INSUFFICIENT_DATA},
        {"integer of 6 bytes", handFile(element(1, stringValue(2, 2, 6))), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"element size beyond the bytes left", withWord(good, tree + 4, 0xFFFFFFF0u),
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"element size below its block field", withWord(good, tree + 4, 3), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"attribute block beyond the element", withWord(good, tree + 8, 200), Ruviv::PE_RESULT_CORRUPT_DATA},
        {"element header cut by the file length", handFile({0, 0, 0, 2, 0, 0}, 4, 2),
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"file shorter than its length", truncated(good, 5), Ruviv::PE_RESULT_INSUFFICIENT_DATA},
        {"file ends inside the schema", truncated(handFile({}), 3), Ruviv::PE_RESULT_INSUFFICIENT_DATA},
        {"nesting deeper than the limit", handFile(nested(PParser::kMaxDepth + 1)),
         Ruviv::PE_RESULT_CORRUPT_DATA},
    };
    for (const size_t rawLimit : kRawLimits) {
        for (const CorruptCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", raw reads of at most " << rawLimit << " bytes");
            PResult result = open(c.file, rawLimit);
            // The step limit turns a reader that never stops into a failed expectation instead of
            // a hang: the status would still be PE_RESULT_NO_ERROR, which no case expects.
            for (int steps = 0;
                 result == Ruviv::PE_RESULT_NO_ERROR && steps < 2000 && parser->nextElement(true); ++steps) {
            }
            if (result == Ruviv::PE_RESULT_NO_ERROR) {
                result = parser->getStatus();
            }
            EXPECT_EQ(result, c.expected);
            EXPECT_FALSE(parser->nextElement(true)) << "a failure is final";
        }
    }
}

// The element holds three bytes of data, fewer than two elements of this type need. The failure
// ends the reading, and the later call with a null type still returns it, so the stored failure
// takes precedence over a complaint about the argument.
TEST_F(BinaryReading, DataLongerThanTheElementFails)
{
    ASSERT_EQ(open(handFile(element(2, {}, {1, 2, 3}))), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(parser->nextElement(true));
    uint16_t values[4] = {};
    EXPECT_EQ(parser->readData(testDataType(12), values, 2), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_FALSE(parser->nextElement(true));
    EXPECT_EQ(parser->readData(nullptr, values, 1), Ruviv::PE_RESULT_INSUFFICIENT_DATA)
        << "the failure stays";
}

// Cuts a valid file at every length from 0 up to one byte short of the whole. The length word,
// once it is inside the prefix, still gives the full size, so even a cut exactly between two
// elements must be reported as missing data and not taken for a normal end.
TEST_F(BinaryReading, EveryTruncatedPrefixFailsCleanly)
{
    const std::vector<uint8_t> file = writeBinary(database, [](PParser& p) {
        const int32_t count = 3;
        PResult r = p.beginElement(&valuesClass);
        r = r ? r : p.setAttributeValue(Ids::count, PAttributeType::Integer, &count);
        r = r ? r : p.setAttributeValue(Ids::label, PAttributeType::String, "label text");
        r = r ? r : writeEmpty(p);
        return r ? r : p.endElement(&valuesClass);
    });
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "prefix of " << length << " bytes");
        // The cast gives the iterator a signed offset, as its arithmetic expects, where length is
        // unsigned.
        PResult result = open(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(length)));
        while (result == Ruviv::PE_RESULT_NO_ERROR && parser->nextElement(true)) {
        }
        if (result == Ruviv::PE_RESULT_NO_ERROR) {
            result = parser->getStatus();
        }
        EXPECT_EQ(result, Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    }
}

} // namespace
