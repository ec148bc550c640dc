/*
 * Tests how the programs of a COLLADA 1.3.1 document become vertex and fragment shader programs in
 * a database. Each load test builds a document from string helpers, loads it with a new loader
 * into the fixture's database, and then looks at both sides: the shader programs found by name in
 * the database and the DAEProgram found by id in the loader. Code may stand in the document or in
 * files, which are written to the temporary folder behind the database before loading. The last
 * test needs neither and checks directly how parameter semantics are bound to uniforms.
 */
#include "ColladaTestSupport.h"

#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEProgram.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "render/PCgProfile.h"
#include "render/PShaderParameter.h"
#include "render/PShaderProgram.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <tinyxml.h>
#include <memory>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

std::string programDocument(const std::string& programs)
{
    return "<?xml version='1.0'?>\n<COLLADA version='1.3.1'><library type='PROGRAM'>" + programs +
           "</library></COLLADA>\n";
}

// Both entries are needed for a program to load, so cases that vary only the codes share this
// pair.
const std::string kEntries = "<entry semantic='VERTEX_PROGRAM' function='mainV'/>"
                             "<entry semantic='FRAGMENT_PROGRAM' function='mainF'/>";

// Attributes and text are pasted in unescaped, so they must already be valid XML. With the default
// empty text the element has no source of its own, which suits codes that name a file by url.
std::string code(const char* semantic, const std::string& attributes, const char* text = "")
{
    return std::string("<code semantic='") + semantic + "' " + attributes + ">" + text + "</code>";
}

// A fragment code that loads, appended so that a case about vertex codes does not fail for want of
// one.
const std::string kFragmentCode = code("FRAGMENT_PROGRAM", "profile='ARBFP1'", "float4 mainF() : COLOR;");

// The code records of a program: kind of code, profile and bytes.
struct CodeRecord
{
    std::string type;
    uint32_t profile;
    std::string bytes;
    // Lets whole vectors of records be compared in one expectation; the stream operator below
    // makes a mismatch readable.
    bool operator==(const CodeRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CodeRecord& record)
{
    return out << record.type << " " << record.profile << " \"" << record.bytes << "\"";
}

// Copies the codes of a program into comparable records in their stored order. A null program
// gives an empty list, so a missing program shows up as a mismatch instead of a crash.
std::vector<CodeRecord> records(const PShaderProgram* program)
{
    std::vector<CodeRecord> list;
    for (uint32_t i = 0; program != nullptr && i < program->getCodeCount(); ++i) {
        const PShaderProgramCode* record = program->getCode(i);
        // Built from the stored size, because compiled code may contain zero bytes and would be
        // cut short if read as a C string.
        std::string bytes(reinterpret_cast<const char*>(record->code), record->codeSize);
        // Source texts are kept with their terminating zero.
        if (record->codeType == &PShaderProgramCodeType::cgSource && !bytes.empty() && bytes.back() == '\0') {
            bytes.pop_back();
        }
        list.push_back(
            {record->codeType != nullptr ? record->codeType->getName() : "", record->profile, bytes});
    }
    return list;
}

// Programs whose files lie in the database's folder.
class OlderProgramFixture : public ColladaFixture
{
protected:
    // Creates the database over the temporary folder, so that a url such as 'v.cg' resolves to a
    // file the test has written.
    void SetUp() override
    {
        ColladaFixture::SetUp();
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("programs", ("file:" + folder.path().string()).c_str(), id),
                  PE_RESULT_NO_ERROR);
        database = PDatabaseRegistry::getDatabase(id);
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        // Binary mode keeps the bytes as given on every platform. The stream is a temporary, so
        // the file is closed and complete when the statement ends.
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
    }

    // Uses a new loader for each document but the same database, so names from earlier loads
    // remain taken. The result is returned unchecked because some tests expect a failure.
    PResult load(const std::string& document)
    {
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        // Loaders are kept until the fixture goes, so tests can still ask the last one for the
        // objects it read.
        loaders.push_back(std::make_unique<PColladaLoader>());
        const PResult result = loaders.back()->load(&stream, database);
        printed = capture.text();
        return result;
    }

    // Gives null both for a name that is not in the database and for an object of another class;
    // the cast is made only after the class check.
    PShaderProgram* program(const std::string& name) const
    {
        PObject* object = database->findObject(name.c_str());
        return object != nullptr && object->isA(&PShaderProgram::classDescriptor)
                   ? static_cast<PShaderProgram*>(object)
                   : nullptr;
    }

    TestSupport::TempDir folder;
    PDatabase* database = nullptr;
    std::vector<std::unique_ptr<PColladaLoader>> loaders;
    std::string printed;
};

// The name must be a known profile, because the lookup's result is dereferenced at once.
uint32_t profileOf(const char* name)
{
    return findCgProfileInfoByName(name)->profile;
}

// The vertex codes of one program and the records they must give, in order, with the source before
// the binary.
struct ProgramCase
{
    const char* name;
    std::string vertexCodes;
    std::vector<CodeRecord> vertex;
};

TEST_F(OlderProgramFixture, CodesGiveTheProgramsTheirSourceBinaryAndProfile)
{
    write("v.cg", "void mainV();");
    // The length is passed explicitly since the second byte is zero and would otherwise end the
    // string.
    write("v.cgvpo", std::string("\x01\x00\x02", 3));
    write("alone.cg", "alone source");
    write("f.cg", "void mainV() {}");
    write("f.cgfpo", std::string("\x07\x00\x00\x09", 4));
    write("lone.cgfpo", "compiled only");
    write("v.txt", "text source");
    const std::string source = "CgSource";
    const std::string binary = "CgPlatformBinary";
    const uint32_t arbvp1 = profileOf("ARBVP1");
    // A url may name either half of a pair: 'v.cg' also brings in v.cgvpo, and 'f.cgfpo' also
    // brings in f.cg. A compiled file with no source beside it is recorded as source. Of two
    // vertex codes only the later one counts, with its own profile.
    const ProgramCase cases[] = {
        {"an unknown word, then a known one",
         code("VERTEX_PROGRAM", "profile='GLSLV ARBVP1'", "inline"),
         {{source, arbvp1, "inline"}}},
        {"a leading Cg and another letter case",
         code("VERTEX_PROGRAM", "profile='\tCgarbvp1\n'", "inline"),
         {{source, arbvp1, "inline"}}},
        {"a source file beside its compiled form",
         code("VERTEX_PROGRAM", "profile='ARBVP1' url='v.cg'"),
         {{source, arbvp1, "void mainV();"}, {binary, arbvp1, std::string("\x01\x00\x02", 3)}}},
        {"a source file alone",
         code("VERTEX_PROGRAM", "profile='ARBVP1' url='alone.cg'"),
         {{source, arbvp1, "alone source"}}},
        {"a compiled object beside its source",
         code("VERTEX_PROGRAM", "profile='ARBVP1' url='f.cgfpo'"),
         {{source, arbvp1, "void mainV() {}"}, {binary, arbvp1, std::string("\x07\x00\x00\x09", 4)}}},
        {"a compiled object alone",
         code("VERTEX_PROGRAM", "profile='ARBVP1' url='lone.cgfpo'"),
         {{source, arbvp1, "compiled only"}}},
        {"a file without .cg",
         code("VERTEX_PROGRAM", "profile='ARBVP1' url='v.txt'"),
         {{source, arbvp1, "text source"}}},
        {"the later of two vertex codes",
         code("VERTEX_PROGRAM", "profile='ARBVP1'", "first") +
             code("VERTEX_PROGRAM", "profile='VP40'", "second"),
         {{source, profileOf("VP40"), "second"}}},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index makes the id, p0, p1 and so on. Ids must differ because the cases share
        // one database, which refuses a program name that is already taken.
        const std::string id = std::string("p") + std::to_string(&c - cases);
        ASSERT_EQ(load(programDocument("<program id='" + id + "'>" + kEntries + c.vertexCodes +
                                       kFragmentCode + "</program>")),
                  PE_RESULT_NO_ERROR)
            << printed;
        const PShaderProgram* vertex = program(id + "-vertexProgram");
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(records(vertex), c.vertex);
        // Stops the test before getCode(0) is dereferenced on a program without codes.
        ASSERT_GE(vertex->getCodeCount(), 1u);
        EXPECT_STREQ(vertex->getCode(0)->entry, "mainV");
        EXPECT_EQ(vertex->getCode(0)->profileType, kShaderProfileTypeVertex);
        const PShaderProgram* fragment = program(id + "-fragmentProgram");
        ASSERT_NE(fragment, nullptr);
        // The fragment side must come out the same in each case, whatever the vertex codes were.
        EXPECT_EQ(records(fragment),
                  (std::vector<CodeRecord>{{source, profileOf("ARBFP1"), "float4 mainF() : COLOR;"}}));
        EXPECT_STREQ(fragment->getCode(0)->entry, "mainF");
        EXPECT_EQ(fragment->getCode(0)->profileType, kShaderProfileTypeFragment);
        auto* read = static_cast<PCollada::DAEProgram*>(loaders.back()->findDAEObject(id.c_str()));
        ASSERT_NE(read, nullptr);
        // The object read from the document must point to the very programs in the database, not
        // to equal ones.
        EXPECT_EQ(read->vertexProgram, vertex);
        EXPECT_EQ(read->fragmentProgram, fragment);
    }
}

TEST_F(OlderProgramFixture, TheParameterListLeavesOutVaryings)
{
    // The second parameter of the vertex entry is 'VARYING' and is left out, while the fragment
    // entry's 'varying' does not match and stays. Two fragment entries are given to see which one
    // is used.
    ASSERT_EQ(load(programDocument(
                  "<program id='p'><param name='tint'/><param name='glow'/>"
                  "<entry semantic='VERTEX_PROGRAM' function='mainV'><param name='mvp' qualifier='UNIFORM'/>"
                  "<param name='position' qualifier='VARYING'/></entry><entry semantic='FRAGMENT_PROGRAM' "
                  "function='unused'/><entry semantic='FRAGMENT_PROGRAM' function='mainF'>"
                  "<param name='colour' qualifier='varying'/></entry>" +
                  code("VERTEX_PROGRAM", "profile='ARBVP1'", "v") + kFragmentCode + "</program>")),
              PE_RESULT_NO_ERROR)
        << printed;
    auto* read = static_cast<PCollada::DAEProgram*>(loaders.back()->findDAEObject("p"));
    ASSERT_NE(read, nullptr);
    std::vector<std::string> names;
    // The order is the program's own parameters, then those of the vertex entry, then those of the
    // fragment entry.
    for (const PCollada::DAEParameter* parameter : read->parameterList) {
        names.emplace_back(parameter->getName());
    }
    // The qualifier is compared with its letter case.
    EXPECT_EQ(names, (std::vector<std::string>{"tint", "glow", "mvp", "colour"}));
    ASSERT_NE(read->fragmentEntry, nullptr);
    // The later of two entries with the same semantic is the one kept.
    EXPECT_STREQ(read->fragmentEntry->function, "mainF");
}

// The inner elements of a program that must not load, with the exact result, since not every
// failure gives the same code.
struct BrokenProgram
{
    const char* name;
    std::string program;
    PResult result;
};

TEST_F(OlderProgramFixture, MalformedProgramsFail)
{
    const std::string vertexCode = code("VERTEX_PROGRAM", "profile='ARBVP1'", "v");
    // Most cases take a loadable program and spoil one part of it. A code with neither text nor
    // url fails with a null pointer result, whereas one whose file cannot be found counts as
    // corrupt data.
    const BrokenProgram cases[] = {
        {"an entry without function", "<entry semantic='VERTEX_PROGRAM'/>", PE_RESULT_CORRUPT_DATA},
        {"an entry without semantic", "<entry function='main'/>", PE_RESULT_CORRUPT_DATA},
        {"a code without semantic", kEntries + "<code profile='ARBVP1'>v</code>", PE_RESULT_CORRUPT_DATA},
        {"a code of a missing file", kEntries + code("VERTEX_PROGRAM", "profile='ARBVP1' url='none.cg'"),
         PE_RESULT_CORRUPT_DATA},
        {"a code of a file outside the folders",
         kEntries + code("VERTEX_PROGRAM", "profile='ARBVP1' url='../x.cg'"), PE_RESULT_CORRUPT_DATA},
        {"no fragment entry",
         "<entry semantic='VERTEX_PROGRAM' function='mainV'/>" + vertexCode + kFragmentCode,
         PE_RESULT_CORRUPT_DATA},
        {"no fragment code", kEntries + vertexCode, PE_RESULT_CORRUPT_DATA},
        {"no known profile", kEntries + code("VERTEX_PROGRAM", "profile='GLSLV HLSL'", "v") + kFragmentCode,
         PE_RESULT_CORRUPT_DATA},
        {"no profile", kEntries + code("VERTEX_PROGRAM", "", "v") + kFragmentCode, PE_RESULT_CORRUPT_DATA},
        {"a code without source", kEntries + code("VERTEX_PROGRAM", "profile='ARBVP1'") + kFragmentCode,
         PE_RESULT_NULL_POINTER_ARGUMENT},
    };
    for (const BrokenProgram& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("broken") + std::to_string(&c - cases);
        EXPECT_EQ(load(programDocument("<program id='" + id + "'>" + c.program + "</program>")), c.result)
            << printed;
        // A program that failed must not stay behind in the loader under its id.
        EXPECT_EQ(loaders.back()->findDAEObject(id.c_str()), nullptr);
    }
}

TEST_F(OlderProgramFixture, AProgramNameIsTakenOncePerDatabase)
{
    const std::string document =
        programDocument("<program id='P'>" + kEntries + code("VERTEX_PROGRAM", "profile='ARBVP1'", "v") +
                        kFragmentCode + "</program>");
    ASSERT_EQ(load(document), PE_RESULT_NO_ERROR) << printed;
    EXPECT_NE(program("P-vertexProgram"), nullptr);
    EXPECT_NE(program("P-fragmentProgram"), nullptr);
    // The second load has a new loader, so the clash comes from the names the first load left in
    // the database.
    EXPECT_EQ(load(document), PE_RESULT_NAME_ALREADY_EXISTS);
}

TEST(OlderProgramSemantics, UniformsNamedByParametersTakeTheirSemantics)
{
    PCollada::DAEParameterGroup group;
    // Covers a semantic found despite the name's letter case, a dotted semantic, a parameter
    // without any, and a semantic that has no code.
    const struct
    {
        const char* name;
        const char* semantic;
    } parameters[] = {{"MVP", "MODELVIEW_PROJECTION"},
                      {"eye", "EYE.LocalPosition"},
                      {"plain", nullptr},
                      {"odd", "SOMETHING"}};
    // The parameters' texts point into their elements.
    std::vector<std::unique_ptr<TiXmlElement>> elements;
    for (const auto& p : parameters) {
        elements.push_back(std::make_unique<TiXmlElement>("param"));
        elements.back()->SetAttribute("name", p.name);
        // Leaves the attribute out altogether for "plain", so that a missing semantic is tested
        // and not an empty one.
        if (p.semantic != nullptr) {
            elements.back()->SetAttribute("semantic", p.semantic);
        }
        auto* parameter = new PCollada::DAEParameter;
        group.addParameter(parameter);
        ASSERT_EQ(parameter->read(elements.back().get(), nullptr, nullptr), PE_RESULT_NO_ERROR);
    }
    PShaderProgramCode code;
    // The slots must exist before setParameter fills indices 0 to 4.
    ASSERT_EQ(code.setParameterCount(5), PE_RESULT_NO_ERROR);
    const char* uniforms[] = {"mvp", "eye", "plain", "odd", "unlisted"};
    for (uint32_t i = 0; i < 5; ++i) {
        // Each uniform starts with an unknown type and the format 7, a marker that shows later
        // whether binding touched anything besides the type.
        ASSERT_EQ(code.setParameter(i, uniforms[i], kShaderParameterUnknown, 7), PE_RESULT_NO_ERROR);
    }
    EXPECT_EQ(PCollada::bindParameterSemantics(code, &group), PE_RESULT_NO_ERROR);
    std::vector<PShaderParameterType> types;
    for (uint32_t i = 0; i < 5; ++i) {
        types.push_back(code.getParameter(i)->type);
        EXPECT_STREQ(code.getParameter(i)->name, uniforms[i]);
        EXPECT_EQ(code.getParameter(i)->format, 7u);
    }
    // Only the first two uniforms change. No semantic, an unrecognised one and a uniform missing
    // from the group all leave the type unknown, and none of them makes the binding fail.
    EXPECT_EQ(types, (std::vector<PShaderParameterType>{colladaSemanticCode("MODELVIEW_PROJECTION"),
                                                        colladaSemanticCode("EYE.LocalPosition"),
                                                        kShaderParameterUnknown, kShaderParameterUnknown,
                                                        kShaderParameterUnknown}));
    // Without this, the comparison above would also pass if the semantic lookup and the binding
    // both gave unknown.
    EXPECT_NE(types[0], kShaderParameterUnknown);
    EXPECT_EQ(PCollada::bindParameterSemantics(code, nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
    code.release();
}

} // namespace
} // namespace ColladaTest
