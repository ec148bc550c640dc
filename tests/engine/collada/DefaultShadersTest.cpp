/*
 * Checks the shader groups the COLLADA loader builds by itself, without a GL context: their names,
 * passes, program codes and pass states. The create calls are tested for the programs they pick by
 * kind, the get calls for their caches, and the blended get calls for their two-pass state.
 * Programs are judged by stored code sizes and by searching their Cg source for telling words, so
 * nothing is compiled here. Each case has a database and a loader of its own, which keeps names
 * and caches from carrying over.
 */
#include "ColladaTestSupport.h"

#include "collada/loader/PColladaLoader.h"
#include "core/PDatabase.h"
#include "render/PShaderGroup.h"
#include "render/PShaderProgram.h"

#include <cstring>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// Gives an empty string for a program without Cg source, so a search for a word in it finds
// nothing and a check that expects the word fails instead of reading through null.
std::string sourceOf(const PShaderProgram* program)
{
    const PShaderProgramCode* code = program->findCodeByType(&PShaderProgramCodeType::cgSource);
    return code != nullptr ? std::string(reinterpret_cast<const char*>(code->code)) : std::string();
}

// A program's precompiled code first (zeros of the length given), then its source with its zero.
void expectDefaultCodes(const PShaderProgram* program, uint32_t stage, uint32_t binaryLength)
{
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->getCodeCount(), 2u);
    const PShaderProgramCode* binary = program->getCode(0);
    EXPECT_EQ(binary->codeType, &PShaderProgramCodeType::cgPlatformBinary);
    // The length is what tells the precompiled codes apart here: 1010 and 242 bytes for the
    // untextured pair, 1170 and 386 for the textured one.
    EXPECT_EQ(binary->codeSize, binaryLength);
    EXPECT_EQ(binary->profile, kCgProfileUnknown);
    EXPECT_EQ(binary->profileType, stage);
    const PShaderProgramCode* source = program->getCode(1);
    EXPECT_EQ(source->codeType, &PShaderProgramCodeType::cgSource);
    // The size counts the terminating zero, so a source of 10 characters has a codeSize of 11.
    // Readers that treat the bytes as a C string depend on that zero.
    EXPECT_EQ(source->codeSize, std::strlen(reinterpret_cast<const char*>(source->code)) + 1);
    EXPECT_EQ(source->profileType, stage);
}

// One call to a create method and what its group must hold: the lengths are the byte sizes of the
// precompiled vertex and fragment codes, and textured says whether the sources sample a texture.
struct KindCase
{
    const char* what;
    uint32_t kind;
    bool lambert;
    uint32_t vertexLength;
    uint32_t fragmentLength;
    bool textured;
};

// Kind 0 builds the untextured programs, every other kind the textured ones, under the family's
// names.
TEST_F(ColladaFixture, DefaultGroupsTakeTheProgramsOfTheirKind)
{
    // Both families expect the same lengths for the same sort of kind, so the family shows in the
    // names alone. Kind 16 is the highest that the caches accept, as the next test refuses 17.
    const KindCase cases[] = {
        {"phong untextured", 0, false, 1010, 242, false},
        {"phong textured", 5, false, 1170, 386, true},
        {"lambert untextured", 0, true, 1010, 242, false},
        {"lambert textured", 16, true, 1170, 386, true},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDatabase* database = makeDatabase(c.what);
        PColladaLoader loader;
        PShaderGroup* group = c.lambert ? loader.createLambertShaderGroup(c.kind, database)
                                        : loader.createPhongShaderGroup(c.kind, database);
        ASSERT_NE(group, nullptr);
        const std::string family = c.lambert ? "lambert" : "phong";
        // rfind with position 0 is a prefix test: it can match at the start of the name or not at
        // all. Whatever follows the prefix is left open, since a name may be extended to stay
        // unique in its database.
        EXPECT_EQ(std::string(group->getName()).rfind(family + "ShaderGroup", 0), 0u) << group->getName();
        ASSERT_EQ(group->getPassCount(), 1u);
        const PShaderGroupPass* pass = group->getPass(0);
        expectDefaultCodes(pass->getVertexProgram(), kShaderProfileTypeVertex, c.vertexLength);
        expectDefaultCodes(pass->getFragmentProgram(), kShaderProfileTypeFragment, c.fragmentLength);
        EXPECT_EQ(std::string(pass->getVertexProgram()->getName()).rfind(family + "VertexShader", 0), 0u);
        EXPECT_EQ(std::string(pass->getFragmentProgram()->getName()).rfind(family + "FragmentShader", 0), 0u);
        // Comparing the search result with the flag checks both directions: textured programs must
        // contain the word and untextured ones must not.
        EXPECT_EQ(sourceOf(pass->getVertexProgram()).find("TEXCOORD0") != std::string::npos, c.textured);
        EXPECT_EQ(sourceOf(pass->getFragmentProgram()).find("sampler2D") != std::string::npos, c.textured);
        EXPECT_FALSE(group->getInstancesRequireSorting());
    }
}

// The caches: no group past the last kind, one group per kind, the same group on a second call.
TEST_F(ColladaFixture, DefaultGroupCachesKeepOneGroupPerKind)
{
    PDatabase* database = makeDatabase("caches");
    PColladaLoader loader;
    EXPECT_EQ(loader.getPhongShaderGroup(17, database), nullptr);
    EXPECT_EQ(loader.getBlendedLambertShaderGroup(17, database), nullptr);
    // The refused calls above must not leave half-built objects behind, so none of the programs or
    // groups may exist under their plain names.
    for (const char* name : {"phongVertexShader", "phongFragmentShader", "phongShaderGroup",
                             "lambertVertexShader", "lambertFragmentShader", "lambertShaderGroup"}) {
        EXPECT_EQ(database->findObject(name), nullptr) << name;
    }

    PShaderGroup* one = loader.getPhongShaderGroup(1, database);
    PShaderGroup* two = loader.getPhongShaderGroup(2, database);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    // Both groups live in one database, so a second kind has to come with a name of its own.
    EXPECT_STRNE(one->getName(), two->getName());
    EXPECT_EQ(loader.getPhongShaderGroup(1, database), one);
    // Each family and each blending has its own cache.
    PShaderGroup* lambert = loader.getLambertShaderGroup(1, database);
    PShaderGroup* blended = loader.getBlendedPhongShaderGroup(1, database);
    EXPECT_NE(lambert, one);
    EXPECT_NE(blended, one);
    // Checked after the blended group of the same kind was made: its second pass must not have
    // been added to the plain group.
    EXPECT_EQ(one->getPassCount(), 1u);
}

// Blended groups: two passes blending ONE over ONE_MINUS_SRC_ALPHA, front faces culled first, then
// back faces; sorted instances; a textured kind takes its alpha from the texture. A second call
// leaves the group as it is.
TEST_F(ColladaFixture, BlendedDefaultGroupsDrawTwoPasses)
{
    const struct
    {
        const char* what;
        uint32_t kind;
        bool lambert;
    } cases[] = {
        {"lambert untextured", 0, true}, {"lambert textured", 3, true}, {"phong textured", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PDatabase* database = makeDatabase((std::string("blended ") + c.what).c_str());
        PColladaLoader loader;
        PShaderGroup* group = c.lambert ? loader.getBlendedLambertShaderGroup(c.kind, database)
                                        : loader.getBlendedPhongShaderGroup(c.kind, database);
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->getInstancesRequireSorting());
        ASSERT_EQ(group->getPassCount(), 2u);
        for (uint32_t p = 0; p < 2; ++p) {
            const PPassState& state = group->getPass(p)->getState();
            EXPECT_EQ(state.blendEnable, 1u) << p;
            // Pass states hold small numbers for the blend factors: 1 stands for ONE and 7 for
            // ONE_MINUS_SRC_ALPHA. The cull value follows the pass index, so pass 0 has 1 (front)
            // and pass 1 has 2 (back).
            EXPECT_EQ(state.blendSourceColor, 1u) << p;
            EXPECT_EQ(state.blendDestColor, 7u) << p;
            EXPECT_EQ(state.cullFace, p + 1) << p;
            const std::string fragment = sourceOf(group->getPass(p)->getFragmentProgram());
            // The source reads t.w where the texture supplies the alpha, so kind 0, which has no
            // texture, must not contain it.
            EXPECT_EQ(fragment.find("t.w") != std::string::npos, c.kind != 0) << p;
        }
        // The passes share one fragment program and differ in their state.
        EXPECT_EQ(group->getPass(0)->getFragmentProgram(), group->getPass(1)->getFragmentProgram());
        // Taken before the second call, because setting the same state again could leave the pass
        // count at 2 and still count as a change.
        const uint32_t changes = group->getChangeCount();
        PShaderGroup* again = c.lambert ? loader.getBlendedLambertShaderGroup(c.kind, database)
                                        : loader.getBlendedPhongShaderGroup(c.kind, database);
        EXPECT_EQ(again, group);
        EXPECT_EQ(group->getChangeCount(), changes);
        EXPECT_EQ(group->getPassCount(), 2u);
    }
}

} // namespace
} // namespace ColladaTest
