/*
 * Exercises shader programs as lists of code records: adding text and binary code, having the
 * fixture's handler analyse it, attaching bindings, and taking records through save, load and
 * clone. The tests build programs in the fixture's database and read the records back by index.
 * The loading tests edit the saved XML between save and load, so the loader meets values that the
 * writer did not produce. The last test covers the registry of code types, which works by name and
 * needs no database.
 */
#include "ShaderTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDataType.h"
#include "render/PRenderType.h"
#include "render/PShaderProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Ruviv;
using RenderTest::bytesOf;
using RenderTest::textOf;

class ShaderProgramTest : public ShaderTest::ShaderFixture
{
protected:
    PShaderProgram* makeEmpty(const char* name)
    {
        // createObject fills the pointer by reference, so it starts null. The check is an EXPECT
        // because ASSERT macros need a function that returns void.
        PShaderProgram* program = nullptr;
        EXPECT_EQ(database->createObject(name, program), PE_RESULT_NO_ERROR);
        return program;
    }
};

TEST_F(ShaderProgramTest, AddingCodeChecksProfileAndKeepsTheTerminator)
{
    PShaderProgram* program = makeEmpty("program");
    // An unknown profile is refused when the profile type is none as well; further down the same
    // unknown profile passes with the vertex type. The refused call must leave no half-made
    // record, hence the count of 0.
    EXPECT_EQ(program->addProgramCode("void main() {}", nullptr, kCgProfileUnknown, kShaderProfileTypeNone,
                                      nullptr, 0),
              PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(program->getCodeCount(), 0u);
    EXPECT_EQ(program->addProgramCode(nullptr, nullptr, 7, kShaderProfileTypeVertex, nullptr, 0),
              PE_RESULT_NULL_POINTER_ARGUMENT);
    // A size of 0 has the text measured: 14 characters plus the terminator give the codeSize of 15
    // checked below.
    EXPECT_EQ(program->addProgramCode("void main() {}", "main", kCgProfileUnknown, kShaderProfileTypeVertex,
                                      &PShaderProgramCodeType::cgSource, 0),
              PE_RESULT_NO_ERROR);
    const PShaderProgramCode* code = program->getCode(0);
    EXPECT_EQ(code->codeSize, 15u) << "text code counts its terminator";
    EXPECT_STREQ(code->entry, "main");
    EXPECT_EQ(program->findCodeByType(&PShaderProgramCodeType::cgSource), code);
    EXPECT_EQ(program->findCodeByType(&PShaderProgramCodeType::cgPlatformBinary), nullptr);
    // Binary code of an explicit size gets a zero after its bytes.
    const char bytes[3] = {'a', 'b', 'c'};
    EXPECT_EQ(program->addProgramCode(bytes, nullptr, 7, kShaderProfileTypeFragment, nullptr, 3),
              PE_RESULT_NO_ERROR);
    // The added zero is not counted: codeSize stays 3 while code[3] can still be read.
    EXPECT_EQ(program->getCode(1)->codeSize, 3u);
    EXPECT_EQ(program->getCode(1)->code[3], 0);

    // Starts as an error, so the check for success proves that the call wrote its result.
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    EXPECT_NE(createShaderProgram(database, "unknownProfile", "x", nullptr, kCgProfileUnknown,
                                  kShaderProfileTypeNone, nullptr, &result, 0),
              nullptr);
    EXPECT_EQ(result, PE_RESULT_NO_ERROR) << "creation does not ask for a profile type";
    // The name is already taken by the program from makeEmpty, so creation returns null and
    // reports the clash through result.
    EXPECT_EQ(createShaderProgram(database, "program", "x", nullptr, 7, 1, nullptr, &result, 0), nullptr);
    EXPECT_EQ(result, PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(createShaderProgram(database, nullptr, "x", nullptr, 7, 1, nullptr, &result, 0), nullptr);
    EXPECT_EQ(result, PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(ShaderProgramTest, HandlerResultsAreOrderedByType)
{
    // The three parameters are given with types 20, 3 and 0, the reverse of the order expected
    // below. Parameter a, first in the text, must end up at index 2 with its name still beside
    // type 20.
    PShaderProgram* program =
        ShaderTest::makeProgram(database, "analysed", "analyse:p:a:20:37;p:b:3:37;p:c:0:3", 1);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(handler->processed, 1);
    const PShaderProgramCode* code = program->getCode(0);
    ASSERT_EQ(code->getParameterCount(), 3u);
    EXPECT_EQ(code->getParameter(0)->type, 0);
    EXPECT_EQ(code->getParameter(1)->type, 3);
    EXPECT_EQ(code->getParameter(2)->type, 20);
    EXPECT_STREQ(code->getParameter(2)->name, "a");
    // Code the handler does not accept is kept without streams or parameters.
    PShaderProgram* plain = ShaderTest::makeProgram(database, "plain", "void main() {}", 1);
    EXPECT_EQ(plain->getCode(0)->getParameterCount(), 0u);
    // The count stays at 1 from the first program, which shows that the handler did not process
    // the plain text.
    EXPECT_EQ(handler->processed, 1);
}

// Counts its own deletions in an integer owned by the test, so the code's ownership of its
// bindings can be observed. The integer is held by reference and must outlive the binding.
class CountedBinding final : public PShaderProgramCodeBinding
{
public:
    CountedBinding(uintptr_t key, int& deleted) : PShaderProgramCodeBinding(key), deleted(deleted) {}
    ~CountedBinding() override { ++deleted; }

private:
    int& deleted;
};

TEST_F(ShaderProgramTest, NewCodeDeletesEveryBinding)
{
    PShaderProgram* program = ShaderTest::makeProgram(database, "program", "void main() {}", 1);
    PShaderProgramCode* code = program->getCode(0);
    int deleted = 0;
    auto* first = new CountedBinding(1, deleted);
    EXPECT_EQ(code->addBinding(first), PE_RESULT_NO_ERROR);
    // The same binding cannot be added twice. The refusal leaves it alive and still attached, as
    // findBinding shows below.
    EXPECT_EQ(code->addBinding(first), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(code->addBinding(new CountedBinding(2, deleted)), PE_RESULT_NO_ERROR);
    EXPECT_EQ(code->addBinding(new CountedBinding(3, deleted)), PE_RESULT_NO_ERROR);
    EXPECT_EQ(code->findBinding(1), first);
    // Removing by key also deletes the binding, which takes the count to 1; the two that remain go
    // when setCode replaces the code, which makes 3.
    code->removeBinding(2);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(code->findBinding(2), nullptr);
    EXPECT_EQ(code->setCode("new", 4, nullptr, 1, 7), PE_RESULT_NO_ERROR);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(code->bindings, nullptr);
}

TEST_F(ShaderProgramTest, LoadedRecordsKeepWhatTheFileSays)
{
    PShaderProgram* program = makeEmpty("program");
    ASSERT_EQ(program->addProgramCode("a", nullptr, 7, 1, &PShaderProgramCodeType::cgSource, 0),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(program->addProgramCode("b", nullptr, 7, 2, &PShaderProgramCodeType::cgSource, 0),
              PE_RESULT_NO_ERROR);
    // Just the second record gets streams by hand. After loading, the first carries
    // kStreamsFromCode and the second has no flags.
    PShaderProgramCode* code = program->getCode(1);
    ASSERT_EQ(code->setStreamCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setStream(0, "IN.position", &PRenderType::vertex, kShaderParameterNoFormat),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(code->setStream(1, "IN.colour", &PRenderType::color, kDataTypeUchar4), PE_RESULT_NO_ERROR);
    // With a stream count of 2 the valid indexes are 0 and 1.
    EXPECT_EQ(code->setStream(2, "x", nullptr, 0), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(code->setStream(0, nullptr, nullptr, 0), PE_RESULT_NULL_POINTER_ARGUMENT);
    ASSERT_EQ(code->setParameterCount(1), PE_RESULT_NO_ERROR);
    // The type is left as setParameterCount made it. It does not survive the round trip: the
    // loaded parameter has kShaderParameterUnknown instead.
    EXPECT_EQ(code->getParameter(0)->type, kShaderParameterNoType);
    std::string xml = textOf(RenderTest::save(database, false));
    EXPECT_NE(xml.find("<CGSTREAM cgStreamName=\"IN.position\" cgStreamRenderType=\"Vertex\"  />"),
              std::string::npos)
        << "no data type is written for 37";
    EXPECT_NE(xml.find("<SHADERINPUTDEFINITION type=\"\"  />"), std::string::npos)
        << "type 51 has an empty name";
    const std::string colour = "cgStreamRenderType=\"Color\"";
    // Changes the name in the saved text to one that matches no render type. The load still
    // succeeds, and the stream keeps its data type though it loses its render type.
    xml.replace(xml.find(colour), colour.size(), "cgStreamRenderType=\"Colour\"");
    PDatabase* copy = makeDatabase("copy");
    ASSERT_EQ(RenderTest::load(copy, bytesOf(xml)), PE_RESULT_NO_ERROR);
    auto* loaded = static_cast<PShaderProgram*>(copy->findObject("program"));
    ASSERT_EQ(loaded->getCodeCount(), 2u);
    EXPECT_EQ(loaded->getCode(0)->flags, PShaderProgramCode::kStreamsFromCode);
    EXPECT_EQ(loaded->getCode(1)->flags, 0u);
    EXPECT_EQ(loaded->getCode(1)->getStreamRenderType(1), nullptr) << "an unknown render type loads as none";
    EXPECT_EQ(loaded->getCode(1)->getStreamDataType(1), static_cast<uint32_t>(kDataTypeUchar4));
    // Reading past the last stream gives the no-format value, not a failure.
    EXPECT_EQ(loaded->getCode(1)->getStreamDataType(2), kShaderParameterNoFormat);
    EXPECT_EQ(loaded->getCode(1)->getParameter(0)->type, kShaderParameterUnknown);
    EXPECT_STREQ(reinterpret_cast<const char*>(loaded->getCode(1)->code), "b");
    // A clone copies every record but no binding.
    PObject* clone = nullptr;
    ASSERT_EQ(loaded->clone(copy, clone), PE_RESULT_NO_ERROR);
    auto* cloned = static_cast<PShaderProgram*>(clone);
    EXPECT_STREQ(cloned->getCode(1)->getStreamName(0), "IN.position");
    EXPECT_EQ(cloned->getCode(0)->flags, PShaderProgramCode::kStreamsFromCode);
}

TEST_F(ShaderProgramTest, CodeShorterThanItsSizeFails)
{
    PShaderProgram* program = makeEmpty("program");
    ASSERT_EQ(program->addProgramCode("abc", nullptr, 7, 1, nullptr, 0), PE_RESULT_NO_ERROR);
    std::string xml = textOf(RenderTest::save(database, false));
    // Three characters and the terminator make 4. Finding the attribute is asserted first, because
    // replace would throw on a position that was not found.
    const std::string size = "codeSize=\"4\"";
    ASSERT_NE(xml.find(size), std::string::npos);
    // The size now claims far more bytes than the element holds, so the load has to report an
    // error instead of accepting the four that are there.
    xml.replace(xml.find(size), size.size(), "codeSize=\"4000000\"");
    PDatabase* copy = makeDatabase("copy");
    TestSupport::PrintCapture capture;
    EXPECT_NE(RenderTest::load(copy, bytesOf(xml)), PE_RESULT_NO_ERROR);
}

TEST(PShaderProgramCodeType, BuiltInTypesAreRegistered)
{
    EXPECT_EQ(PShaderProgramCodeType::findCodeType("CgSource"), &PShaderProgramCodeType::cgSource);
    EXPECT_EQ(PShaderProgramCodeType::findCodeType("CgPlatformBinary"),
              &PShaderProgramCodeType::cgPlatformBinary);
    EXPECT_EQ(PShaderProgramCodeType::findCodeType("CgPlatformBinaryPacked"),
              &PShaderProgramCodeType::cgPlatformBinaryPacked);
    // The lookup is case-sensitive, and a null name finds nothing.
    EXPECT_EQ(PShaderProgramCodeType::findCodeType("cgsource"), nullptr);
    EXPECT_EQ(PShaderProgramCodeType::findCodeType(nullptr), nullptr);
    // A second type object with a taken name can be constructed; it is the registration that is
    // refused.
    PShaderProgramCodeType twice("CgSource");
    EXPECT_EQ(twice.registerCodeType(), PE_RESULT_NAME_ALREADY_EXISTS);
}

} // namespace
