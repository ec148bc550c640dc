#pragma once

#include "support/StreamFixtures.h"

#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PObject.h"
#include "core/PParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ParserTest {

// Element-only classes the parser tests write and read:
//   "PTEMPTY"   no attributes
//   "PTVALUES"  "count" integer, "label" string, "weight" float, "pair" 2 floats, "point" 3 floats,
//               "colour" 4 floats, "target" string (a link)
//   "PTCHILD"   parent "PTVALUES", "extra" integer (an inherited attribute lists its declaring class)
//   "PTDATA"    "dataType" integer (a data type id), "elements" integer; carries one data array
//   "PTOBJECT"  an object class (parent "XXX") for link targets
//   "PTHIDDEN"  "secret" integer; unregistered by tests to play a class a reader does not know
struct Ids
{
    static uint32_t count, label, weight, pair, point, colour, target, extra, secret, dataType, elements;
};

class TestObject : public Ruviv::PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using PObject::PObject;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

// The built-in data types the tests use, by id (0 float, 4 uint, 8 short, 12 ushort, 16 uchar,
// 20 int, 24 half, 28 char, 30 float4x4); null for others.
const Ruviv::PDataType* testDataType(uint32_t id);

extern Ruviv::PClassDescriptor emptyClass;
extern Ruviv::PClassDescriptor valuesClass;
extern Ruviv::PClassDescriptor childClass;
extern Ruviv::PClassDescriptor dataClass;
extern Ruviv::PClassDescriptor hiddenClass;

// The engine initialised with the test classes registered as application classes, and one
// database to parse for.
class ParserFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Ruviv::PDatabase* makeDatabase(const char* name);

    Ruviv::PDatabase* database = nullptr;
};

// Bytes written to a memory stream, and a stream to read bytes back from.
std::unique_ptr<TestSupport::MemoryStream> makeReadStream(const std::vector<uint8_t>& bytes);
std::unique_ptr<TestSupport::MemoryStream> makeWriteStream();
// The written bytes after close.
std::vector<uint8_t> finish(TestSupport::MemoryStream& stream);

// Big-endian building blocks of hand-made binary files.
void putWord(std::vector<uint8_t>& bytes, uint32_t value);
void putText(std::vector<uint8_t>& bytes, const std::string& text);
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset);

} // namespace ParserTest
