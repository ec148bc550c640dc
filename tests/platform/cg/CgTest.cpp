/*
 * Exercises the cg and cgGL calls against a live GL context and checks what arrives in GL itself.
 * One window serves the whole suite, while each test gets its own cg context that holds its
 * pending error and last listing. A test compiles GLSL sources with semantics into programs, looks
 * up parameters by name, and checks handles, errors, counters or the uniform values read back from
 * the current GL program. For values to reach GL the programs have to be loaded, their profiles
 * enabled and both programs bound.
 */
#include "cg/Cg.h"
#include "window/GLWindow.h"

// Has to be defined before glext.h is included, which otherwise leaves out the prototypes of
// functions such as glGetUniformfv.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Platform;

// unusedInput and unusedUniform are declared but not read by main, so reflection has to list them
// as unreferenced. Of palette only element 2 is read, which must be enough for the whole array to
// count as referenced.
constexpr const char* kVertexSource = R"(#version 120
attribute vec4 position : POSITION;
attribute vec3 normal : NORMAL;
attribute vec2 unusedInput : TEXCOORD1;
varying vec3 shade : TEXCOORD0;
struct Light { vec4 color; vec3 direction; };
uniform Light light;
uniform mat4 mvp : WORLDVIEWPROJECTION;
uniform vec4 palette[4];
uniform vec4 unusedUniform;
void main()
{
    shade = light.color.rgb * max(dot(normal, light.direction), 0.0) + palette[2].rgb;
    gl_Position = mvp * position;
}
)";

// The varying shade has the name and type the vertex source writes, so the two can be linked as a
// pair. Both uniforms feed the colour, which keeps GL from dropping them at link time.
constexpr const char* kFragmentSource = R"(#version 120
varying vec3 shade : TEXCOORD0;
uniform sampler2D diffuse;
uniform vec4 tint : COLOR;
void main() { gl_FragColor = vec4(shade, 1.0) * tint * texture2D(diffuse, vec2(0.5)); }
)";

// Fixture that separates what is costly and shared, the window with its GL context, from what each
// test needs fresh, the cg context.
class CgTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The last argument 0 keeps a driver already chosen in the environment. This has to happen
        // before the window is created, since SDL reads the variable when it starts its video
        // part.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Platform::GLWindowSettings settings;
        settings.title = "cg tests";
        settings.width = 8;
        settings.height = 8;
        std::string error;
        window = new Platform::GLWindow;
        ASSERT_TRUE(window->create(settings, error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete window;
        window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(window, nullptr);
        // The error is read once afterwards and dropped: reading clears it, so a test starts with
        // none pending and the first error it sees is its own.
        context = cgCreateContext();
        (void)cgGetError();
    }
    // Runs while the GL context still exists, because the window is deleted only after the last
    // test of the suite.
    void TearDown() override { cgDestroyContext(context); }

    // Compiles with no entry name and no arguments. On failure it returns null, and the reason is
    // left in the context for cgGetError and cgGetLastListing.
    CGprogram compile(const char* source, int32_t profile)
    {
        return cgCreateProgram(context, kCgSource, source, std::strlen(source), profile, nullptr, nullptr);
    }

    static Platform::GLWindow* window;
    CGcontext context = nullptr;
};

Platform::GLWindow* CgTest::window = nullptr;

struct ReflectedRow
{
    // kCgProgram holds the attributes and varyings, kCgGlobal the uniforms. The leaves are walked
    // one name space at a time, so the expected rows have to be grouped the same way.
    int32_t nameSpace;
    const char* name;
    // The text cgGetTypeString gives, in Cg's spelling and not GLSL's: a mat4 reads "float4x4",
    // and an array reads "array" whatever its elements are.
    const char* type;
    const char* semantic;
    int32_t direction;
    // Whether the linked program uses the parameter, which can be false for one that is declared.
    bool referenced;
};

TEST_F(CgTest, ReflectsDeclarationsAndWhatTheLinkedProgramUses)
{
    CGprogram program = compile(kVertexSource, kCgProfileARBVP1);
    ASSERT_NE(program, nullptr) << cgGetLastListing(context);
    const ReflectedRow expected[] = {
        {kCgProgram, "position", "float4", "POSITION", kCgDirectionIn, true},
        {kCgProgram, "normal", "float3", "NORMAL", kCgDirectionIn, true},
        {kCgProgram, "unusedInput", "float2", "TEXCOORD1", kCgDirectionIn, false},
        {kCgProgram, "shade", "float3", "TEXCOORD0", kCgDirectionOut, true},
        {kCgGlobal, "light.color", "float4", "", kCgDirectionIn, true},
        {kCgGlobal, "light.direction", "float3", "", kCgDirectionIn, true},
        {kCgGlobal, "mvp", "float4x4", "WORLDVIEWPROJECTION", kCgDirectionIn, true},
        {kCgGlobal, "palette", "array", "", kCgDirectionIn, true},
        {kCgGlobal, "unusedUniform", "float4", "", kCgDirectionIn, false},
    };
    std::vector<CGparameter> leaves;
    for (int32_t nameSpace : {kCgProgram, kCgGlobal}) {
        for (CGparameter p = cgGetFirstLeafParameter(program, nameSpace); p != nullptr; p = cgGetNextLeafParameter(p)) {
            leaves.push_back(p);
        }
    }
    ASSERT_EQ(leaves.size(), std::size(expected));
    for (size_t i = 0; i < leaves.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_TRUE(cgIsParameter(leaves[i]));
        EXPECT_STREQ(cgGetParameterName(leaves[i]), expected[i].name);
        EXPECT_STREQ(cgGetTypeString(cgGetParameterType(leaves[i])), expected[i].type);
        EXPECT_STREQ(cgGetParameterSemantic(leaves[i]), expected[i].semantic);
        EXPECT_EQ(cgGetParameterDirection(leaves[i]), expected[i].direction);
        EXPECT_EQ(cgIsParameterReferenced(leaves[i]), expected[i].referenced);
        // Looking a leaf up by name must give the very handle the walk gave, so callers may
        // compare handles.
        EXPECT_EQ(cgGetNamedParameter(program, expected[i].name), leaves[i]);
    }
    // The position input takes attribute 0, the normal input answers the normal resource.
    EXPECT_EQ(cgGetParameterResourceIndex(cgGetNamedParameter(program, "position")), 0u);
    EXPECT_EQ(cgGetParameterResource(cgGetNamedParameter(program, "normal")), kCgResourceNormal0);
    CGparameter palette = cgGetNamedParameter(program, "palette");
    // palette has four elements, so 3 is the last valid index. Index 4 gives null with an index
    // error, while asking a matrix for an element gives null with a different error, as a matrix
    // is not an array.
    ASSERT_NE(cgGetArrayParameter(palette, 3), nullptr);
    EXPECT_STREQ(cgGetParameterName(cgGetArrayParameter(palette, 3)), "palette[3]");
    EXPECT_EQ(cgGetArrayParameter(palette, 4), nullptr);
    EXPECT_EQ(cgGetError(), kCgArrayIndexError);
    EXPECT_EQ(cgGetArrayParameter(cgGetNamedParameter(program, "mvp"), 0), nullptr);
    EXPECT_EQ(cgGetError(), kCgNotArrayError);
    cgDestroyProgram(program);
    // The handle is stale by now, and cgIsParameter must still answer for it, so a non-null
    // pointer alone is not enough to count as a parameter.
    EXPECT_FALSE(cgIsParameter(leaves[0]));
}

// A fragment program's uniforms that matter only through a varying are used: reflection must not let
// GL fold the varying into a constant and drop them.
TEST_F(CgTest, UniformsReachedThroughAVaryingAreReferenced)
{
    // If texcoord were folded to zero, length(-0.5, -0.5) * 2.0 would be about 1.41, r would clamp
    // to 1 and the mix weight would be 1. The result would then be far alone, and near would
    // wrongly look unreferenced.
    const char* source = "#version 120\n"
                         "varying vec2 texcoord : TEXCOORD0;\n"
                         "uniform float near;\n"
                         "uniform float far;\n"
                         "uniform float unused;\n"
                         "void main()\n"
                         "{\n"
                         "    float r = clamp(length(texcoord - 0.5) * 2.0, 0.0, 1.0);\n"
                         "    gl_FragColor = vec4(mix(near, far, clamp(r * 2.0 - 1.0, 0.0, 1.0)));\n"
                         "}\n";
    CGprogram program = compile(source, kCgProfileARBFP1);
    ASSERT_NE(program, nullptr) << cgGetLastListing(context);
    EXPECT_TRUE(cgIsParameterReferenced(cgGetNamedParameter(program, "near")));
    EXPECT_TRUE(cgIsParameterReferenced(cgGetNamedParameter(program, "far")));
    EXPECT_FALSE(cgIsParameterReferenced(cgGetNamedParameter(program, "unused")));
    cgDestroyProgram(program);
}

struct CompileErrorCase
{
    const char* what;
    const char* source;
    int32_t profile;
    CgError error;
    // A part of the listing that must appear. GL's own messages differ between drivers, so those
    // rows name just a word; the semantic message comes from the declaration parser and is matched
    // more closely.
    const char* inListing;
};

const CompileErrorCase kCompileErrors[] = {
    {"GLSL syntax", "void main() { gl_Position = vec4(1.0) }\n", kCgProfileARBVP1, kCgCompilerError, "error"},
    {"undeclared name", "void main() { gl_FragColor = missing; }\n", kCgProfileARBFP1, kCgCompilerError,
     "missing"},
    {"malformed semantic", "uniform vec4 tint : ;\nvoid main() {}\n", kCgProfileARBFP1, kCgCompilerError,
     "line 1: a semantic is expected"},
    {"no main", "uniform vec4 tint;\n", kCgProfileARBVP1, kCgCompilerError, "main"},
    {"profile without stage", "void main() {}\n", kCgProfileUnknown, kCgInvalidProfileError, ""},
};

TEST_F(CgTest, FailedCompilationsGiveNoProgramAndTheLog)
{
    for (const CompileErrorCase& c : kCompileErrors) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compile(c.source, c.profile), nullptr);
        EXPECT_EQ(cgGetError(), c.error);
        // The first read has to clear the error, so the second one finds none.
        EXPECT_EQ(cgGetError(), kCgNoError);
        EXPECT_NE(std::string(cgGetLastListing(context)).find(c.inListing), std::string::npos)
            << cgGetLastListing(context);
    }
}

TEST_F(CgTest, TextIsTakenByItsLengthAndDefinesFromArguments)
{
    // A program followed by bytes that are not a program, with no terminator between them.
    const std::string text = "void main() { gl_FragColor = texDepth2D; }garbage";
    // The -D entry must become a define, or texDepth2D would be an undeclared name and the
    // compilation would fail. The other options must be accepted without an error. The list ends
    // with null.
    const char* arguments[] = {"-profileopts", "MaxLocalParams=256", "-DtexDepth2D=vec4(1.0)", nullptr};
    // Subtracting 7 leaves out "garbage", which would break the compilation if it were read.
    CGprogram program = cgCreateProgram(context, kCgSource, text.data(), text.size() - 7, kCgProfileFP40, nullptr,
                                        arguments);
    EXPECT_NE(program, nullptr) << cgGetLastListing(context);
    // The source has no main, which fails without an entry name; naming "shade" must make that
    // function the entry point. 15 is the length of the text.
    CGprogram entry = cgCreateProgram(context, kCgSource, "void shade() {}", 15, kCgProfileARBFP1, "shade", nullptr);
    EXPECT_NE(entry, nullptr) << cgGetLastListing(context);
}

// The value the linked program in use holds for a uniform.
std::vector<float> currentUniform(const char* name, int count)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Sixteen floats hold the largest uniform read here, a mat4. The filler -1 stays when no
    // program is in use or the uniform is missing, so a comparison fails instead of matching an
    // accidental zero.
    std::vector<float> values(16, -1.0f);
    const GLint location = glGetUniformLocation(static_cast<GLuint>(program), name);
    if (program != 0 && location >= 0) {
        glGetUniformfv(static_cast<GLuint>(program), location, values.data());
    }
    values.resize(static_cast<size_t>(count));
    return values;
}

TEST_F(CgTest, BoundProgramsLinkOnceAndReceiveTheValuesKeptForThem)
{
    CGprogram vertex = compile(kVertexSource, kCgProfileARBVP1);
    CGprogram fragment = compile(kFragmentSource, kCgProfileARBFP1);
    ASSERT_NE(vertex, nullptr) << cgGetLastListing(context);
    ASSERT_NE(fragment, nullptr) << cgGetLastListing(context);
    cgGLLoadProgram(vertex);
    cgGLLoadProgram(fragment);
    // Values set before any program is in use are kept and sent when the pair is linked.
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    cgGLSetParameter4fv(cgGetNamedParameter(fragment, "tint"), tint);
    const float third[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Sets one element through its own handle. It is element 2 because that is the one the vertex
    // source reads, so GL keeps it in the linked program.
    cgGLSetParameter4fv(cgGetArrayParameter(cgGetNamedParameter(vertex, "palette"), 2), third);
    cgResetCounters();
    cgGLEnableProfile(kCgProfileARBVP1);
    cgGLEnableProfile(kCgProfileARBFP1);
    cgGLBindProgram(vertex);
    // Completes the pair. The checks below read tint, a fragment uniform, and palette, a vertex
    // uniform, from the same current program, so both must have ended up in one linked GL program.
    cgGLBindProgram(fragment);
    EXPECT_EQ(cgGetError(), kCgNoError);
    EXPECT_EQ(currentUniform("tint", 4), std::vector<float>(tint, tint + 4));
    EXPECT_EQ(currentUniform("palette[2]", 4), std::vector<float>(third, third + 4));
    // Row order in, the same matrix as column order.
    float rows[16];
    for (int i = 0; i < 16; ++i) {
        rows[i] = static_cast<float>(i);
    }
    // In row order the value 4 is row 1, column 0, and 1 is row 0, column 1. GL reads back in
    // column order, where those places are index 1 and index 4, hence the two checks.
    cgGLSetMatrixParameterfr(cgGetNamedParameter(vertex, "mvp"), rows);
    const std::vector<float> columns = currentUniform("mvp", 16);
    EXPECT_EQ(columns[1], 4.0f);
    EXPECT_EQ(columns[4], 1.0f);
    const uint64_t links = cgGetCounters().pairLinks;
    cgGLUnbindProgram(kCgProfileARBFP1);
    // Binding the same fragment program again must find the pair already linked, so the link count
    // stays where it was.
    cgGLBindProgram(fragment);
    EXPECT_EQ(cgGetCounters().pairLinks, links) << "a pair is linked once";
    // Setting a uniform of a program in use sends it at once.
    const uint64_t uploads = cgGetCounters().uniformUploads;
    cgGLSetParameter1f(cgGetNamedParameter(vertex, "light.direction"), 0.5f);
    EXPECT_EQ(cgGetCounters().uniformUploads, uploads + 1);
    EXPECT_EQ(currentUniform("light.direction", 3), (std::vector<float>{0.5f, 0.0f, 0.0f}));
    // Samplers take their own units; enabling binds the texture there.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    CGparameter diffuse = cgGetNamedParameter(fragment, "diffuse");
    cgGLSetTextureParameter(diffuse, texture);
    cgGLEnableTextureParameter(diffuse);
    GLint bound = 0;
    // The query answers for the active texture unit, so the check depends on the sampler's unit
    // being the active one after enabling.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    cgGLDisableTextureParameter(diffuse);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    glDeleteTextures(1, &texture);
    cgGLUnbindProgram(kCgProfileARBVP1);
    cgGLUnbindProgram(kCgProfileARBFP1);
    cgGLDisableProfile(kCgProfileARBVP1);
    cgGLDisableProfile(kCgProfileARBFP1);
    // Starts at -1 so that a query that writes nothing is not taken for program 0, which is what
    // must remain once both stages are unbound and disabled.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(cgGetError(), kCgNoError);
}

// Each wrong call is followed by reading the error, which also clears it, so every check sees the
// error of its own call.
TEST_F(CgTest, SettersRefuseParametersOfTheWrongKind)
{
    CGprogram vertex = compile(kVertexSource, kCgProfileARBVP1);
    ASSERT_NE(vertex, nullptr);
    const float values[4] = {};
    // The whole array is refused by the four-float setter, although a single element such as
    // palette[2] is accepted.
    cgGLSetParameter4fv(cgGetNamedParameter(vertex, "palette"), values);
    EXPECT_EQ(cgGetError(), kCgInvalidParameterError);
    cgGLSetTextureParameter(cgGetNamedParameter(vertex, "mvp"), 1);
    EXPECT_EQ(cgGetError(), kCgInvalidParameterError);
    cgGLEnableClientState(cgGetNamedParameter(vertex, "mvp"));
    EXPECT_EQ(cgGetError(), kCgInvalidParameterError);
    cgGLSetParameter1f(nullptr, 1.0f);
    EXPECT_EQ(cgGetError(), kCgInvalidParameterError);
    // Compiling is not enough: cgGLLoadProgram has to come before the bind.
    cgGLBindProgram(vertex);
    EXPECT_EQ(cgGetError(), kCgInvalidProgramError) << "a program is bound only once loaded";
}

TEST_F(CgTest, ProfilesCanBeTakenAway)
{
    EXPECT_TRUE(cgGLIsProfileSupported(kCgProfileFP40));
    EXPECT_EQ(cgGLGetLatestProfile(kCgGLFragment), kCgProfileFP40);
    cgSetProfileSupported(kCgProfileFP40, false);
    EXPECT_FALSE(cgGLIsProfileSupported(kCgProfileFP40));
    // With the newer profile gone, the choice falls back to the older one.
    EXPECT_EQ(cgGLGetLatestProfile(kCgGLFragment), kCgProfileARBFP1);
    // The call takes no context, so support is given back here for other tests, one of which
    // compiles for this profile.
    cgSetProfileSupported(kCgProfileFP40, true);
    EXPECT_FALSE(cgGLIsProfileSupported(kCgProfileUnknown));
    EXPECT_EQ(cgGLGetLatestProfile(kCgGLVertex), kCgProfileVP40);
}

} // namespace
