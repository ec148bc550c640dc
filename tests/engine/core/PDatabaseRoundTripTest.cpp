/*
 * Saves generated databases and loads them again to check that the binary and the XML form keep
 * the same objects, then damages or cuts such files to check which result the loader gives. Graphs
 * are compared through the text of describe(), which stays equal even when a load changes the
 * order of objects. For both failure tests smallFile() builds the undamaged binary file and finds
 * where its first element starts, which is the point most of the damage is measured from.
 */
#include "support/DatabaseFileTestSupport.h"

#include "core/PBinaryParser.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "support/PrintCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DatabaseFileTest;
using Ruviv::PDatabase;
using Ruviv::PResult;

using DatabaseRoundTrip = ParserTest::ParserFixture;

// binary -> load -> XML -> load -> binary: every load gives the generated object graph, and the
// second binary file is the first one byte for byte (each load turns the order of a class's
// objects around, two loads turn it back). The XML files of the first and third load agree too.
TEST_F(DatabaseRoundTrip, BinaryToXMLToBinaryKeepsTheGraphAndTheBytes)
{
    struct Size
    {
        uint32_t seed;
        uint32_t count;
    };
    for (const Size size : {Size{1, 1}, Size{2, 5}, Size{3, 40}}) {
        SCOPED_TRACE(testing::Message() << "seed " << size.seed << ", " << size.count << " of each");
        // The seed goes into each database name, as the databases of the earlier sizes are not
        // removed in between.
        const std::string tag = std::to_string(size.seed);
        PDatabase* other = makeDatabase(("other" + tag).c_str());
        PDatabase* generated = makeDatabase(("generated" + tag).c_str());
        generate(generated, other, size.seed, size.count);
        // Links into a database resolve once it is loaded.
        other->setLoaded();
        // Taken after setLoaded(), so that the text the loaded copies are compared with describes
        // resolved links.
        const std::string graph = describe(generated);

        const std::vector<uint8_t> binary = save(generated, true);
        // A second save with equal bytes shows that saving does not change what the next save
        // writes.
        EXPECT_EQ(save(generated, true), binary);
        PDatabase* first = makeDatabase(("first" + tag).c_str());
        ASSERT_EQ(load(first, binary), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(describe(first), graph);

        const std::vector<uint8_t> xml = save(first, false);
        PDatabase* second = makeDatabase(("second" + tag).c_str());
        ASSERT_EQ(load(second, xml), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(describe(second), graph);
        // `second` is two loads away from `generated`, so the bytes can be compared. `first` is
        // one load away with its objects turned around, so only its graph is compared above.
        EXPECT_EQ(save(second, true), binary);

        PDatabase* third = makeDatabase(("third" + tag).c_str());
        ASSERT_EQ(load(third, save(second, true)), Ruviv::PE_RESULT_NO_ERROR);
        // `third` is three loads away, an odd number as for `first`, so the object order of these
        // two agrees.
        EXPECT_EQ(save(third, false), xml);
    }
}

// Offsets into a generated binary file, found by walking its element headers.
struct FileShape
{
    std::vector<uint8_t> bytes;
    // Where the element tree begins, just past the class schema.
    size_t firstElement = 0;
};

FileShape smallFile(PDatabase* database, PDatabase* other)
{
    generate(database, other, 9, 2);
    other->setLoaded();
    FileShape shape;
    shape.bytes = save(database, true);
    // The header takes 16 bytes, with the class count in the word at 12. Each class then has an
    // index, a name length, the name and an attribute count; each attribute has one word, a length
    // and that many bytes, without padding. A class with a 7-letter name and no attributes takes 4
    // + 4 + 7 + 4 = 19 bytes.
    size_t offset = 16;
    for (uint32_t c = 0; c < ParserTest::wordAt(shape.bytes, 12); ++c) {
        offset += 4;
        offset += 4 + ParserTest::wordAt(shape.bytes, offset);
        const uint32_t attributes = ParserTest::wordAt(shape.bytes, offset);
        offset += 4;
        for (uint32_t a = 0; a < attributes; ++a) {
            offset += 4;
            offset += 4 + ParserTest::wordAt(shape.bytes, offset);
        }
    }
    shape.firstElement = offset;
    return shape;
}

void putWordAt(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    // Writes the highest byte first, the order the file's words have: 1000 is 0x3E8 and becomes 00
    // 00 03 E8. at() throws if the word would reach past the end.
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// One way to damage a good file, and the result its load must give.
struct CorruptCase
{
    const char* name;
    // Changes a good file.
    void (*corrupt)(FileShape& file);
    PResult expected;
};

// Counted from firstElement, the class index is at +0, the element size at +4 and the size of the
// attribute block at +8. The first attribute follows with its index at +12, value size at +16 and
// character count at +20. A file cut in half keeps its old length word, so it claims more bytes
// than it has, like the case before it.
const CorruptCase kCorruptCases[] = {
    {"bad magic: the bytes are kept as one binary object", [](FileShape& f) { f.bytes[3] = 'X'; },
     Ruviv::PE_RESULT_NO_ERROR},
    {"header cut after the file length", [](FileShape& f) { f.bytes.resize(10); },
     Ruviv::PE_RESULT_INSUFFICIENT_DATA},
    {"class index beyond the class count", [](FileShape& f) { putWordAt(f.bytes, f.firstElement, 1000); },
     Ruviv::PE_RESULT_CORRUPT_DATA},
    {"element size beyond the bytes left",
     [](FileShape& f) { putWordAt(f.bytes, f.firstElement + 4, 0x7FFFFFF0); }, Ruviv::PE_RESULT_CORRUPT_DATA},
    {"attribute block larger than its element",
     [](FileShape& f) { putWordAt(f.bytes, f.firstElement + 8, 0x10000); }, Ruviv::PE_RESULT_CORRUPT_DATA},
    {"first string of the tree claims 5000 characters",
     [](FileShape& f) {
         // RUVVDATABASE's first attribute is the creator text: index, value size, count.
         putWordAt(f.bytes, f.firstElement + 20, 5000);
     },
     Ruviv::PE_RESULT_CORRUPT_DATA},
    {"file length longer than the file", [](FileShape& f) { putWordAt(f.bytes, 4, 0x00FFFFFF); },
     Ruviv::PE_RESULT_INSUFFICIENT_DATA},
    {"file cut in the middle", [](FileShape& f) { f.bytes.resize(f.bytes.size() / 2); },
     Ruviv::PE_RESULT_INSUFFICIENT_DATA},
};

TEST_F(DatabaseRoundTrip, CorruptBinaryFilesFailWithADefinedResult)
{
    TestSupport::PrintCapture quiet;
    PDatabase* other = makeDatabase("other");
    const FileShape good = smallFile(makeDatabase("good"), other);
    int index = 0;
    for (const CorruptCase& c : kCorruptCases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy and loads it into a new database, so nothing carries over
        // to the next case.
        FileShape file = good;
        c.corrupt(file);
        PDatabase* into = makeDatabase(("corrupt" + std::to_string(index++)).c_str());
        EXPECT_EQ(load(into, file.bytes), c.expected);
    }
}

// Every prefix of a real file fails: shorter than 8 bytes with 11, else with the parser's 6 or 17,
// and a cut XML text ends with 17 (or 6 while the word "RUVV" is not in it yet).
TEST_F(DatabaseRoundTrip, EveryTruncatedPrefixFails)
{
    TestSupport::PrintCapture quiet;
    PDatabase* other = makeDatabase("other");
    PDatabase* good = makeDatabase("good");
    const FileShape binary = smallFile(good, other);
    // smallFile() has to run first because it fills `good`; both forms then hold the same objects.
    const std::vector<uint8_t> xml = save(good, false);
    const std::string xmlText = textOf(xml);
    // The closing tag has 11 characters, so this is the length up to and including it. A prefix
    // that contains the whole tag is not required to fail.
    const size_t xmlComplete = xmlText.rfind("</RUVVFILE>") + 11;
    struct Form
    {
        const std::vector<uint8_t>* bytes;
        // The first length that is not tried; the tried ones are all shorter and must fail.
        size_t failingUpTo;
    };
    int index = 0;
    for (const Form form : {Form{&binary.bytes, binary.bytes.size()}, Form{&xml, xmlComplete}}) {
        // The step grows with the length: by 1 below 64, by 2 from 64 and by 11 from 640, so that
        // a long file does not need one load for each byte.
        for (size_t length = 0; length < form.failingUpTo; length += 1 + length / 64) {
            SCOPED_TRACE(testing::Message()
                         << (form.bytes == &xml ? "XML" : "binary") << " prefix " << length);
            const std::vector<uint8_t> prefix(form.bytes->begin(), form.bytes->begin() + length);
            PDatabase* into = makeDatabase(("prefix" + std::to_string(index++)).c_str());
            const PResult result = load(into, prefix);
            if (length < 8) {
                EXPECT_EQ(result, Ruviv::PE_RESULT_ACCESS_DENIED);
            } else {
                EXPECT_TRUE(result == Ruviv::PE_RESULT_INSUFFICIENT_DATA ||
                            result == Ruviv::PE_RESULT_CORRUPT_DATA)
                    << result;
            }
            // Removed at once so that the databases of the many prefixes do not pile up. It also
            // shows that a failed load leaves a database that can still be removed.
            EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(into->getId()), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
}

} // namespace
