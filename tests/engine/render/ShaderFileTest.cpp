/*
 * Checks that shader materials survive saving and loading in binary and XML form, and that cut-off
 * files are refused. One test sends a generated database through both forms, compares the bytes
 * with the first save, then inspects the links and values of the loaded objects. The other loads
 * prefixes of each form into new databases and expects an error. Databases are replaced along the
 * way, so a pointer into an old one is dead after reload.
 */
#include "RenderTestSupport.h"
#include "ShaderTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDatabaseRegistry.h"
#include "core/PLinkResolver.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameterObject.h"
#include "render/PTexture.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ruviv;
using RenderTest::bytesOf;
using RenderTest::textOf;

class ShaderFileTest : public ShaderTest::ShaderFixture
{
protected:
    // The counter gives each database its own name within a test: copy0, copy1 and so on.
    PDatabase* fresh() { return makeDatabase(("copy" + std::to_string(counter++)).c_str()); }
    // The database loaded again from bytes under the same name: instance sort priorities hash the
    // names of their textures' databases.
    PDatabase* reload(PDatabase* old, const std::vector<uint8_t>& bytes)
    {
        // The name is copied into a string first because old is gone after the removal, which in
        // turn frees the name for the new database.
        const std::string name = old->getName();
        EXPECT_EQ(PDatabaseRegistry::removeDatabase(old->getId()), PE_RESULT_NO_ERROR);
        PDatabase* loaded = makeDatabase(name.c_str());
        EXPECT_EQ(RenderTest::load(loaded, bytes), PE_RESULT_NO_ERROR);
        return loaded;
    }

    int counter = 0;
};

// Each chain loads twice and crosses the other form: binary to XML to binary, then XML to binary
// to XML. Objects A, B, C come back as C, B, A after one load and as A, B, C after the second, so
// only then can the bytes match.
TEST_F(ShaderFileTest, BothFormsRoundTripByteIdentical)
{
    ShaderTest::generateMaterials(database);
    // Loading lists the objects of a class in reverse order, so two loads restore the order.
    const std::vector<uint8_t> binary = RenderTest::save(database, true);
    // Both saves must precede the first reload, which removes the fixture's database.
    const std::vector<uint8_t> xml = RenderTest::save(database, false);
    PDatabase* fromBinary = reload(database, binary);
    PDatabase* fromXml = reload(fromBinary, RenderTest::save(fromBinary, false));
    EXPECT_EQ(RenderTest::save(fromXml, true), binary);
    PDatabase* once = reload(fromXml, xml);
    PDatabase* twice = reload(once, RenderTest::save(once, true));
    EXPECT_EQ(textOf(RenderTest::save(twice, false)), textOf(xml));
    // The earlier fromXml was removed by the reload that made once, so it is pointed at the
    // surviving database before the lookups below.
    fromXml = twice;
    // Generated anew as a reference for expected values, since the first database no longer
    // exists.
    PDatabase* original = fresh();
    ShaderTest::generateMaterials(original);

    // What was loaded is linked up and holds its values.
    auto* material = static_cast<PShaderGroup*>(fromXml->findObject("material"));
    ASSERT_NE(material, nullptr);
    // Comparing with an object found in the same database proves that the link leads to the loaded
    // copy.
    EXPECT_EQ(material->getPass(0)->getVertexProgram(), fromXml->findObject("vertexProgram"));
    EXPECT_EQ(material->getLayerMask(),
              static_cast<PShaderGroup*>(original->findObject("material"))->getLayerMask());
    EXPECT_EQ(material->getPassConfigMask(), 7u);
    const PShaderGroupPass* pass = material->getPass(1);
    EXPECT_EQ(pass->getState().blendColor[2], 0.75f);
    EXPECT_EQ(pass->getStateMask(), 0xFFFFu);
    PPassRenderTarget target;
    pass->getDepthRenderTarget(target);
    EXPECT_EQ(target.texture, fromXml->findObject("depthMap"));
    const PShaderParameterValue* diffuse = material->findValue("diffuseMap", 0);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->texture, fromXml->findObject("diffuseMap"));
    EXPECT_EQ(material->findValue("sun", 0)->light, fromXml->findObject("lamp"));
    EXPECT_EQ(material->findValue("wind", 0)->custom, &wind->entry);
    EXPECT_EQ(material->findValue("tint", 0)->object, fromXml->findObject("sharedTint"));
    const PShaderParameterValue* fade = material->findValue("fade", 0);
    EXPECT_EQ(fade->data[2], -2.0f);
    auto* first = static_cast<PShaderInstance*>(fromXml->findObject("firstInstance"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getShaderGroup(), material);
    // original has a different database name, which enters the priority through the textures, so
    // only the top four bits are compared.
    EXPECT_EQ(first->getRenderSortPriority() & 0xF0000000u,
              static_cast<PShaderInstance*>(original->findObject("firstInstance"))->getRenderSortPriority() &
                  0xF0000000u);
    auto* program = static_cast<PShaderProgram*>(fromXml->findObject("fragmentProgram"));
    ASSERT_EQ(program->getCodeCount(), 2u);
    EXPECT_EQ(program->getCode(1)->codeSize, 7u);
    EXPECT_EQ(program->getCode(1)->code[7], 0) << "code is kept with a terminating zero";
}

TEST_F(ShaderFileTest, EveryTruncatedPrefixFailsCleanly)
{
    ShaderTest::generateMaterials(database);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::vector<uint8_t> bytes = RenderTest::save(database, binary);
        // Binary tries each length short of the whole; XML goes in steps of 3 and makes no demand
        // on a prefix lacking just the last byte. For 100 bytes that means 0 to 99 for binary and
        // 0, 3, up to 96 for XML.
        const size_t whole = binary ? bytes.size() : bytes.size() - 1;
        for (size_t length = 0; length < whole; length += binary ? 1 : 3) {
            // A new database for each prefix keeps objects left by one failed load from affecting
            // the next.
            PDatabase* target = fresh();
            TestSupport::PrintCapture capture;
            const std::vector<uint8_t> prefix(bytes.begin(),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(length));
            // The load helper still marks the database loaded and resolves links after the error,
            // so those steps run on partial content too.
            EXPECT_NE(RenderTest::load(target, prefix), PE_RESULT_NO_ERROR) << length;
            (void)PDatabaseRegistry::removeDatabase(target->getId());
        }
    }
}

} // namespace
