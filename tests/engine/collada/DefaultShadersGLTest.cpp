/*
 * Compiles the Cg sources of the COLLADA loader's default programs with the Cg runtime, in the
 * context of the GL fixture's render interface. The loader builds an untextured phong group, a
 * textured lambert group and an alpha-textured fragment program in the fixture's database, and one
 * loop compiles the five programs against the vertex or fragment profile listed beside them.
 */
#include "GLTestSupport.h"

#include "collada/loader/PColladaLoader.h"
#include "render/PShaderGroup.h"
#include "render/PShaderProgram.h"
#include "cg/Cg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Ruviv;

class DefaultShadersGLTest : public GLTest::GLFixture
{
};

// The source code of each default program compiles for the profile of its stage.
TEST_F(DefaultShadersGLTest, DefaultProgramsCompile)
{
    PColladaLoader loader;
    PShaderGroup* untextured = loader.createPhongShaderGroup(0, database);
    PShaderGroup* textured = loader.createLambertShaderGroup(1, database);
    ASSERT_NE(untextured, nullptr);
    ASSERT_NE(textured, nullptr);
    const struct
    {
        const char* what;
        PShaderProgram* program;
        int32_t profile;
    } programs[] = {
        {"untextured vertex", untextured->getPass(0)->getVertexProgram(), Platform::kCgProfileARBVP1},
        {"untextured fragment", untextured->getPass(0)->getFragmentProgram(), Platform::kCgProfileARBFP1},
        {"textured vertex", textured->getPass(0)->getVertexProgram(), Platform::kCgProfileARBVP1},
        {"textured fragment", textured->getPass(0)->getFragmentProgram(), Platform::kCgProfileARBFP1},
        {"alpha-textured fragment", loader.createAlphaTexturedFragmentProgram(database),
         Platform::kCgProfileARBFP1},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.what);
        ASSERT_NE(p.program, nullptr);
        const PShaderProgramCode* code = p.program->findCodeByType(&PShaderProgramCodeType::cgSource);
        ASSERT_NE(code, nullptr);
        // The code is kept as bytes; reading it as text and measuring it with strlen relies on the
        // terminating zero stored with the source.
        const char* text = reinterpret_cast<const char*>(code->code);
        Platform::CGprogram compiled =
            Platform::cgCreateProgram(renderInterface->getCgContext(), Platform::kCgSource, text,
                                      std::strlen(text), p.profile, nullptr, nullptr);
        // A failed compile gives null, and the listing then holds the compiler's messages. EXPECT
        // lets the remaining programs be tried as well, while the ASSERT checks above end the
        // test.
        EXPECT_NE(compiled, nullptr) << Platform::cgGetLastListing(renderInterface->getCgContext());
        if (compiled != nullptr) {
            Platform::cgDestroyProgram(compiled);
        }
    }
}

} // namespace
