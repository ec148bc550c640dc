/*
 * Defines a small family of element classes and data types for parser tests, a fixture that runs
 * the engine with them, and helpers to build and read back binary data by hand. The attribute
 * tables tie each attribute name to a variable in Ids, and the class descriptors point at those
 * tables. The fixture installs the registration function before the engine starts and makes one
 * database to parse into. Bytes go through memory streams, where a written result is available
 * once the stream is closed.
 */
#include "support/ParserTestClasses.h"

#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PElementClasses.h"
#include "core/PRuviv.h"

namespace ParserTest {

using Ruviv::PAttributeDescriptor;
using Ruviv::PAttributeType;
using Ruviv::PClassDescriptor;

// The attribute tables below hold the addresses of these variables, so tests can name an attribute
// by its id without a lookup.
uint32_t Ids::count = 0;
uint32_t Ids::label = 0;
uint32_t Ids::weight = 0;
uint32_t Ids::pair = 0;
uint32_t Ids::point = 0;
uint32_t Ids::colour = 0;
uint32_t Ids::target = 0;
uint32_t Ids::extra = 0;
uint32_t Ids::secret = 0;
uint32_t Ids::dataType = 0;
uint32_t Ids::elements = 0;

namespace {

const PAttributeDescriptor kValueAttributes[] = {
    {"count", &Ids::count, PAttributeType::Integer},  {"label", &Ids::label, PAttributeType::String},
    {"weight", &Ids::weight, PAttributeType::Float},  {"pair", &Ids::pair, PAttributeType::Float2},
    {"point", &Ids::point, PAttributeType::Float3},   {"colour", &Ids::colour, PAttributeType::Float4},
    {"target", &Ids::target, PAttributeType::String},
};
const PAttributeDescriptor kChildAttributes[] = {
    {"extra", &Ids::extra, PAttributeType::Integer},
};
const PAttributeDescriptor kDataAttributes[] = {
    {"dataType", &Ids::dataType, PAttributeType::Integer},
    {"elements", &Ids::elements, PAttributeType::Integer},
};
const PAttributeDescriptor kHiddenAttributes[] = {
    {"secret", &Ids::secret, PAttributeType::Integer},
};

void registerParserTestClasses()
{
    emptyClass.registerClass();
    valuesClass.registerClass();
    // Registered after valuesClass, which is its parent.
    childClass.registerClass();
    dataClass.registerClass();
    hiddenClass.registerClass();
    TestObject::classDescriptor.setObjectSize(sizeof(TestObject));
}

using Ruviv::PDataType;
// The size is the product of the shape's two numbers: float4x4 has 16 * 4 = 64 bytes, ushort3 has
// 3 * 2 = 6. The last two numbers are the id of the scalar type and the type's own id, so ushort3
// is 14 and refers to ushort, 12; for a scalar both are the same.
const PDataType kTestDataTypes[] = {
    {"float", PDataType::packShape(1, 4), 4, 0, 0},       {"uint", PDataType::packShape(1, 4), 4, 4, 4},
    {"short", PDataType::packShape(1, 2), 2, 8, 8},       {"ushort", PDataType::packShape(1, 2), 2, 12, 12},
    {"uchar", PDataType::packShape(1, 1), 1, 16, 16},     {"int", PDataType::packShape(1, 4), 4, 20, 20},
    {"half", PDataType::packShape(1, 2), 2, 24, 24},      {"char", PDataType::packShape(1, 1), 1, 28, 28},
    {"float4x4", PDataType::packShape(16, 4), 64, 0, 30}, {"ushort3", PDataType::packShape(3, 2), 6, 12, 14},
};

} // namespace

PClassDescriptor emptyClass("PTEMPTY", nullptr, nullptr, nullptr, 0);
// The last argument is the length of the attribute table and must be changed along with it: 7
// here, 1 for the child's own attribute, without the inherited ones.
PClassDescriptor valuesClass("PTVALUES", nullptr, nullptr, kValueAttributes, 7);
PClassDescriptor childClass("PTCHILD", nullptr, &valuesClass, kChildAttributes, 1);
PClassDescriptor dataClass("PTDATA", nullptr, nullptr, kDataAttributes, 2);
PClassDescriptor hiddenClass("PTHIDDEN", nullptr, nullptr, kHiddenAttributes, 1);
PClassDescriptor TestObject::classDescriptor("PTOBJECT", &Ruviv::createInstance<TestObject>,
                                             &Ruviv::PObject::classDescriptor, nullptr, 0);

// Returns a pointer into the static table, which the caller must not free. Id 14 finds ushort3,
// while 5 is not listed and gives null.
const Ruviv::PDataType* testDataType(uint32_t id)
{
    for (const Ruviv::PDataType& type : kTestDataTypes) {
        if (type.id == id) {
            return &type;
        }
    }
    return nullptr;
}

void ParserFixture::SetUp()
{
    Ruviv::setApplicationClassRegistration(&registerParserTestClasses);
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    database = makeDatabase("parsed");
}

void ParserFixture::TearDown()
{
    Ruviv::terminate();
    // Cleared so that a later fixture in the same process does not register these classes when it
    // initialises the engine.
    Ruviv::setApplicationClassRegistration(nullptr);
}

Ruviv::PDatabase* ParserFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(Ruviv::PDatabase::createDatabase(name, nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
    return Ruviv::PDatabaseRegistry::getDatabase(id);
}

std::unique_ptr<TestSupport::MemoryStream> makeReadStream(const std::vector<uint8_t>& bytes)
{
    // The stream gets its own copy, so `bytes` may go away. With no raw limit given, one raw read
    // can deliver everything that is left.
    return std::make_unique<TestSupport::MemoryStream>(bytes);
}

std::unique_ptr<TestSupport::MemoryStream> makeWriteStream()
{
    // Writes collect in `written`, not in the data that reads come from; to read them back, pass
    // the result of finish to makeReadStream.
    return std::make_unique<TestSupport::MemoryStream>(std::vector<uint8_t>{});
}

std::vector<uint8_t> finish(TestSupport::MemoryStream& stream)
{
    // Closing comes first, because bytes still held in the stream's buffer are not yet in
    // `written`.
    EXPECT_TRUE(stream.close());
    return stream.written;
}

void putWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    // Most significant byte first, each cast keeping the low 8 bits: 0x01020304 becomes 01 02 03
    // 04.
    bytes.push_back(static_cast<uint8_t>(value >> 24));
    bytes.push_back(static_cast<uint8_t>(value >> 16));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

// Writes a length word and then the characters, with no terminator or padding: "NODE" becomes 00
// 00 00 04 4E 4F 44 45.
void putText(std::vector<uint8_t>& bytes, const std::string& text)
{
    putWord(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Reverses putWord. `at` throws when fewer than four bytes remain at `offset`, and the casts
    // keep a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return (static_cast<uint32_t>(bytes.at(offset)) << 24) |
           (static_cast<uint32_t>(bytes.at(offset + 1)) << 16) |
           (static_cast<uint32_t>(bytes.at(offset + 2)) << 8) | bytes.at(offset + 3);
}

} // namespace ParserTest
