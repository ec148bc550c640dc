/*
 * Checks the text and the result code that RuvvDump::dumpDatabaseFile gives for a database held in
 * memory. The input is an XML text, the same text loaded and saved again in the binary form, or a
 * small binary file put together word by word. The fixture starts and ends the Ruviv library
 * around each test, and its dump helper runs the dumper, checks the result code and hands back the
 * text. The tests then compare that text, or search it for single lines, for good, unknown and
 * damaged input.
 */
#include "ruvvdump/RuvvDump.h"

#include "core/PBinaryParser.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PRuviv.h"
#include "core/PStream.h"
#include "support/MemoryStream.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Ruviv::PBinaryParser;
using Ruviv::PDatabase;

using TestSupport::MemoryStream;

// The three values 61 62 63 have to agree with binaryDataSize and with the "data: 3" line of
// kTree, so change them together.
const std::string kDatabase = TestSupport::xmlFile(
    "<RUVVDATABASE creator=\"me\" creationMachine=\"box\" creationDate=\"today\" scale=\"1 1 1\" up=\"0 1 "
    "0\" >\n"
    "<LIBRARY type=\"BINARYOBJECT\" >\n<BINARYOBJECT binaryDataSize=\"3\" id=\"blob\" >\n<BINARYDATA >\n61 "
    "62 63 \n"
    "</BINARYDATA>\n</BINARYOBJECT>\n</LIBRARY>\n</RUVVDATABASE>\n");

void putWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    // Highest byte first: 36 becomes 0, 0, 0, 36. The cast keeps just the low eight bits of each
    // shifted value.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// A binary file whose schema lists one class "MYSTERY" (index 1) without attributes, holding one
// empty element of class `elementClass`.
std::vector<uint8_t> mysteryFile(uint32_t elementClass)
{
    std::vector<uint8_t> file(std::begin(PBinaryParser::kMagic), std::end(PBinaryParser::kMagic));
    putWord(file, 0); // the file length, set at the end
    putWord(file, 1); // the attribute table: no attributes
    putWord(file, 1); // one class
    EXPECT_EQ(file.size(), PBinaryParser::kSchemaOffset);
    putWord(file, 1);
    putWord(file, 7);
    file.insert(file.end(), {'M', 'Y', 'S', 'T', 'E', 'R', 'Y'});
    putWord(file, 0); // no attributes
    putWord(file, elementClass);
    // The element size counts what follows its word: only the empty attribute block's size.
    putWord(file, 4);
    putWord(file, 0);
    std::vector<uint8_t> length;
    // The length is known only once the last word is in place, and it leaves out the first
    // kFileLengthBase bytes. It is copied over the placeholder, not inserted, so that no later
    // word moves.
    putWord(length, static_cast<uint32_t>(file.size() - PBinaryParser::kFileLengthBase));
    std::copy(length.begin(), length.end(), file.begin() + PBinaryParser::kFileLengthOffset);
    return file;
}

class RuvvDumpTest : public testing::Test
{
protected:
    // binaryFile creates and looks up its database through the library, so a failed start ends the
    // test here, before its body runs.
    void SetUp() override { ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR); }
    void TearDown() override { Ruviv::terminate(); }

    // The test database written in the binary form.
    std::vector<uint8_t> binaryFile()
    {
        uint32_t id = 0;
        EXPECT_EQ(PDatabase::createDatabase("dumped", nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
        MemoryStream in(std::vector<uint8_t>(kDatabase.begin(), kDatabase.end()));
        EXPECT_EQ(database->loadFromStream(&in), Ruviv::PE_RESULT_NO_ERROR);
        // The flag true picks the binary form for saving, and the bytes are taken after close has
        // reported success.
        MemoryStream out({});
        EXPECT_EQ(database->saveToStream(&out, true), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_TRUE(out.close());
        return out.written;
    }

    static std::string dump(const std::vector<uint8_t>& bytes, Ruviv::PResult expected, bool schema = false)
    {
        std::string text;
        RuvvDump::Options options;
        options.schema = schema;
        // A wrong result is a non-fatal failure, so the text is still returned; for a file that
        // fails it holds the error line the tests look for.
        EXPECT_EQ(RuvvDump::dumpDatabaseFile(bytes.data(), bytes.size(), options, text), expected);
        return text;
    }

    // The text after the first line.
    static std::string tree(const std::string& text) { return text.substr(text.find('\n') + 1); }
};

// Format string for expectedTree: the first %s takes a whole TYPEINFO line or nothing, the second
// the unit of the data count. These are the two places where the listings of the two forms differ.
constexpr char kTree[] =
    "RUVVDATABASE creator=\"me\" creationMachine=\"box\" creationDate=\"today\" scale=(1 1 1) "
    "up=(0 1 0)\n"
    "%s"
    "  LIBRARY type=\"BINARYOBJECT\"\n"
    "    BINARYOBJECT binaryDataSize=3 id=\"blob\"\n"
    "      BINARYDATA\n"
    "        data: 3 %s\n";

std::string expectedTree(const char* typeInfo, const char* unit)
{
    char text[1024];
    std::snprintf(text, sizeof(text), kTree, typeInfo, unit);
    return text;
}

TEST_F(RuvvDumpTest, ShowsTheSameTreeForBothForms)
{
    const std::vector<uint8_t> binary = binaryFile();
    const std::string binaryText = dump(binary, Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(binaryText.substr(0, binaryText.find('\n')),
              "binary database file: " + std::to_string(binary.size()) + " bytes, 6 classes, 10 attributes");
    // The saved file has gained a TYPEINFO element that the XML text lacks, and its data is
    // counted in bytes instead of values.
    EXPECT_EQ(tree(binaryText), expectedTree("  TYPEINFO typeName=\"BINARYOBJECT\" typeCount=1\n", "bytes"));

    const std::string xmlText =
        dump(std::vector<uint8_t>(kDatabase.begin(), kDatabase.end()), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(tree(xmlText), expectedTree("", "values"));

    const std::string schema = dump(binary, Ruviv::PE_RESULT_NO_ERROR, true);
    EXPECT_NE(schema.find("class "), std::string::npos);
    EXPECT_NE(schema.find("  attribute "), std::string::npos);
    EXPECT_NE(schema.find(" binaryDataSize\n"), std::string::npos);
}

TEST_F(RuvvDumpTest, ShowsUnknownClassesAndStopsAtBrokenFiles)
{
    std::vector<uint8_t> file = mysteryFile(1);
    EXPECT_EQ(tree(dump(file, Ruviv::PE_RESULT_NO_ERROR)), "MYSTERY (unknown class)\n");

    // The schema lists index 1 alone. Class 1 is shown although the library does not know MYSTERY,
    // but class 9 is not in the schema at all, so the file counts as corrupt.
    file = mysteryFile(9);
    EXPECT_NE(dump(file, Ruviv::PE_RESULT_CORRUPT_DATA).find("error: "), std::string::npos);

    const std::vector<uint8_t> binary = binaryFile();
    // The length word still states the full size, five bytes more than are left.
    const std::vector<uint8_t> cut(binary.begin(), binary.end() - 5);
    EXPECT_NE(dump(cut, Ruviv::PE_RESULT_CORRUPT_DATA).find("error: "), std::string::npos);
    const std::string text = "plain text";
    EXPECT_EQ(dump(std::vector<uint8_t>(text.begin(), text.end()), Ruviv::PE_RESULT_CORRUPT_DATA),
              "error: neither a binary (\"RUVV\") nor an XML database file\n");
}

// Names from the file cannot write control bytes to the terminal or start a line of their own.
TEST_F(RuvvDumpTest, EscapesControlBytesOfNames)
{
    // As above, with the class named "A\nB\x1b".
    const std::vector<uint8_t> file = {'R', 'U', 'V', 'V', 0, 0, 0, 36, 0, 0,   0,    1,   0,    0, 0,
                                       1,   0,   0,   0,   1, 0, 0, 0,  4, 'A', '\n', 'B', 0x1b, 0, 0,
                                       0,   0,   0,   0,   0, 1, 0, 0,  0, 4,   0,    0,   0,    0};
    // The newline comes out as the four characters \x0a, so the name stays on its single line.
    EXPECT_EQ(tree(dump(file, Ruviv::PE_RESULT_NO_ERROR)), "A\\x0aB\\x1b (unknown class)\n");
    EXPECT_NE(dump(file, Ruviv::PE_RESULT_NO_ERROR, true).find("class 1 A\\x0aB\\x1b (unknown)\n"),
              std::string::npos);
}

// An XML file whose elements are all of unknown classes holds nothing to list: that is an error.
TEST_F(RuvvDumpTest, AnXMLFileOfOnlyUnknownElementsFails)
{
    const std::string text = "<?xml version=\"1.0\" ?>\n<RUVVFILE version=\"2.7.0.0\" >\n<MYSTERY a=\"1\" >\n"
                             "</MYSTERY>\n</RUVVFILE>\n";
    // An unknown class in a binary file is listed with a note and no error, as MYSTERY is above;
    // here the load itself fails.
    EXPECT_NE(dump(std::vector<uint8_t>(text.begin(), text.end()), Ruviv::PE_RESULT_CORRUPT_DATA)
                  .find("error: no element of a registered class\n"),
              std::string::npos);
}

} // namespace
