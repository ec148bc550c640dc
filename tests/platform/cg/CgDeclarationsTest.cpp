/*
 * Checks the parser that reads attribute, varying and uniform declarations out of GLSL text whose
 * names may carry a ": SEMANTIC" suffix. The tests hand parseCgDeclarations a source, its length
 * and a stage flag, then compare the flattened leaves, the source with its semantics removed, or
 * the error text. The larger sets of inputs sit in tables, and each row gets a fresh result and
 * error string so that one row cannot influence the next. The checks work on text alone and set up
 * no GL context.
 */
#include "cg/CgDeclarations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Platform;

struct LeafRow
{
    const char* name;
    const char* semantic;
    CgType type;
    CgDirection direction;
    CgVariability variability;
};

// One source and the leaves it must give, in the order the parser returns them.
struct ReflectionCase
{
    const char* what;
    // Handed to the parser as its stage flag. It decides the direction of varyings: the same
    // "varying vec2 uv" is an output when this is false and an input when it is true.
    bool fragment;
    const char* source;
    // A structure is flattened into one row per innermost member, named by its dotted path:
    // "uniform Pair lights" gives lights.key.color, lights.key.position and lights.gain, and no
    // row for lights or lights.key.
    std::vector<LeafRow> leaves;
};

const std::vector<ReflectionCase> kReflectionCases = {
    {"attributes with and without semantic, outputs", false,
     "attribute vec4 position : POSITION;\nattribute vec3 normal;\nvarying vec2 uv : TEXCOORD0;\n"
     "void main() { gl_Position = position; }\n",
     {{"position", "POSITION", kCgTypeFloat4, kCgDirectionIn, kCgVariabilityVarying},
      {"normal", "", kCgTypeFloat3, kCgDirectionIn, kCgVariabilityVarying},
      {"uv", "TEXCOORD0", kCgTypeFloat2, kCgDirectionOut, kCgVariabilityVarying}}},
    {"fragment varyings are inputs", true, "varying vec2 uv : TEXCOORD0;\nvoid main() {}\n",
     {{"uv", "TEXCOORD0", kCgTypeFloat2, kCgDirectionIn, kCgVariabilityVarying}}},
    {"structure members one by one", false,
     "struct Light { vec4 color : LIGHTCOLOR; vec3 position; };\nstruct Pair { Light key; float gain; };\n"
     "uniform Pair lights;\nvoid main() {}\n",
     {{"lights.key.color", "LIGHTCOLOR", kCgTypeFloat4, kCgDirectionIn, kCgVariabilityUniform},
      {"lights.key.position", "", kCgTypeFloat3, kCgDirectionIn, kCgVariabilityUniform},
      {"lights.gain", "", kCgTypeFloat, kCgDirectionIn, kCgVariabilityUniform}}},
    {"matrices, samplers, arrays, several names", false,
     "uniform mat4 mvp : WORLDVIEWPROJECTION;\nuniform mat3 normalMatrix;\nuniform sampler2D diffuse;\n"
     "uniform samplerCube sky;\nuniform vec4 bones[24] : BONES, tint = vec4(1.0, 1.0, 1.0, 1.0);\n"
     "void main() { vec4 c = vec4(0.0); }\n",
     {{"mvp", "WORLDVIEWPROJECTION", kCgTypeFloat4x4, kCgDirectionIn, kCgVariabilityUniform},
      {"normalMatrix", "", kCgTypeFloat3x3, kCgDirectionIn, kCgVariabilityUniform},
      {"diffuse", "", kCgTypeSampler2D, kCgDirectionIn, kCgVariabilityUniform},
      {"sky", "", kCgTypeSamplerCube, kCgDirectionIn, kCgVariabilityUniform},
      {"bones", "BONES", kCgTypeArray, kCgDirectionIn, kCgVariabilityUniform},
      {"tint", "", kCgTypeFloat4, kCgDirectionIn, kCgVariabilityUniform}}},
    {"declarations in comments, directives and function bodies do not count", false,
     "#version 120\n#define X \\\n uniform vec4 hidden;\n// uniform vec4 a;\n/* uniform vec4 b; */\n"
     "void f() { uniform; }\nuniform float shown;\n",
     {{"shown", "", kCgTypeFloat, kCgDirectionIn, kCgVariabilityUniform}}},
};

TEST(CgDeclarations, ReflectsLeavesInDeclarationOrder)
{
    for (const ReflectionCase& c : kReflectionCases) {
        SCOPED_TRACE(c.what);
        CgDeclarations result;
        std::string error;
        ASSERT_TRUE(parseCgDeclarations(c.source, std::strlen(c.source), c.fragment, result, error)) << error;
        // Must stop the test on a mismatch, because the loop below indexes the parsed leaves by
        // the expected count.
        ASSERT_EQ(result.leaves.size(), c.leaves.size());
        for (size_t i = 0; i < c.leaves.size(); ++i) {
            SCOPED_TRACE(c.leaves[i].name);
            EXPECT_EQ(result.leaves[i].name, c.leaves[i].name);
            EXPECT_EQ(result.leaves[i].semantic, c.leaves[i].semantic);
            EXPECT_EQ(result.leaves[i].type, c.leaves[i].type);
            EXPECT_EQ(result.leaves[i].direction, c.leaves[i].direction);
            EXPECT_EQ(result.leaves[i].variability, c.leaves[i].variability);
        }
    }
}

// An array is a single leaf whose own type is kCgTypeArray, so the element type and count are held
// in separate fields: "mat4 joints[3]" gives one leaf with kCgTypeFloat4x4 and 3.
TEST(CgDeclarations, ArraysKeepTheirElementTypeAndCount)
{
    const char* source = "uniform mat4 joints[3];\n";
    CgDeclarations result;
    std::string error;
    ASSERT_TRUE(parseCgDeclarations(source, std::strlen(source), false, result, error));
    ASSERT_EQ(result.leaves.size(), 1u);
    EXPECT_EQ(result.leaves[0].elementType, kCgTypeFloat4x4);
    EXPECT_EQ(result.leaves[0].elementCount, 3u);
}

TEST(CgDeclarations, StripsSemanticsKeepingLinesAndColumns)
{
    const std::string source = "attribute vec4 position : POSITION;\nuniform mat4 mvp:MVP;\n";
    CgDeclarations result;
    std::string error;
    ASSERT_TRUE(parseCgDeclarations(source.data(), source.size(), false, result, error));
    // A semantic is overwritten with spaces, not cut out: " : POSITION" becomes 11 spaces and
    // ":MVP" becomes 4. Text after it keeps its line and column, so positions in later compiler
    // messages still fit the original source.
    EXPECT_EQ(result.strippedSource, "attribute vec4 position           ;\nuniform mat4 mvp    ;\n");
}

TEST(CgDeclarations, ReadsOnlyTheGivenLength)
{
    // The text goes on past the length without a terminator in between.
    const std::string text = "uniform vec4 a;uniform vec4 b;";
    CgDeclarations result;
    std::string error;
    // 15 is the length of "uniform vec4 a;", so the parser must stop right before the second
    // declaration.
    ASSERT_TRUE(parseCgDeclarations(text.data(), 15, false, result, error));
    ASSERT_EQ(result.leaves.size(), 1u);
    EXPECT_EQ(result.strippedSource, "uniform vec4 a;");
}

struct ErrorCase
{
    const char* source;
    // Compared as a whole, so a change to the parser's wording or to its line prefix has to be
    // made here too.
    const char* message;
};

constexpr ErrorCase kErrorCases[] = {
    {"uniform vec4 a : ;", "line 1: a semantic is expected after ':'"},
    {"\n\nuniform widget w;", "line 3: unknown type in a declaration"},
    {"uniform vec4 a[0];", "line 1: an array needs a constant length from 1 to 65536"},
    {"uniform vec4 a[n];", "line 1: an array needs a constant length from 1 to 65536"},
    {"uniform vec4 a[99999999];", "line 1: an array needs a constant length from 1 to 65536"},
    {"uniform vec4 a", "line 1: ',' or ';' is expected after a declared name"},
    {"uniform vec4;", "line 1: a name is expected in a declaration"},
    {"struct S { vec4 a; };\nattribute S s;", "line 2: only uniforms may be structures"},
    {"struct { vec4 a; } s;", "line 1: a structure needs a name and a body"},
    {"struct S { vec4 a; }", "line 1: a structure ends with \"};\""},
    {"uniform", "line 1: a type name is expected"},
};

TEST(CgDeclarations, MalformedDeclarationsFailWithTheLine)
{
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.source);
        CgDeclarations result;
        std::string error;
        EXPECT_FALSE(parseCgDeclarations(c.source, std::strlen(c.source), false, result, error));
        EXPECT_EQ(error, c.message);
    }
}

// Each structure holds two of the one before it, so S11 is twelve structures deep and would
// flatten to 4096 leaves (2 for S0, doubled eleven times). The parser has to refuse this instead
// of expanding it.
TEST(CgDeclarations, NestingAndLeafCountsAreBounded)
{
    std::string deep = "struct S0 { vec4 a; vec4 b; };\n";
    for (int i = 1; i < 12; ++i) {
        deep += "struct S" + std::to_string(i) + " { S" + std::to_string(i - 1) + " a; S" + std::to_string(i - 1) +
                " b; };\n";
    }
    deep += "uniform S11 top;\n";
    CgDeclarations result;
    std::string error;
    EXPECT_FALSE(parseCgDeclarations(deep.data(), deep.size(), false, result, error));
    // Only a part of the message is matched, which leaves the reported line open.
    EXPECT_NE(error.find("structures nest too deeply"), std::string::npos) << error;
}

} // namespace
