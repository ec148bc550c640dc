/*
 * Checks the loader against documents written by another program: each case writes a small OBJ or
 * NFF file, has assimp export it to COLLADA and loads the result. The expected values come from
 * the input text, so both the exporter's layout and the loader's reading of it are exercised.
 * Nothing may depend on the exporter's own choices, such as vertex order, index width, shading
 * model or the camera's name; the checks go through indices, accept either form or search the
 * database.
 */
#include "SceneConversionSupport.h"

#include "collada/dom/domEffects.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PDataType.h"
#include "core/PDatabaseIterator.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// The document assimp exports from the file the test wrote.
std::string exported(const TestSupport::TempDir& folder, const std::string& input)
{
    const std::string output = folder.file("exported.dae");
    const TestSupport::ChildOutcome outcome =
        TestSupport::runProgram({"/usr/bin/assimp", "export", input, output});
    // A function that returns a value cannot use a fatal assertion, so a failed export is only
    // recorded here and the callers stop on an empty document.
    EXPECT_EQ(outcome.exitCode, 0)
        << "the oracle, assimp export (Debian package assimp-utils), is needed here\n"
        << outcome.output << outcome.errors;
    return readFile(output);
}

// The corners a render instance draws, as positions, in index order.
std::vector<std::vector<float>> drawnCorners(const PRenderStreamInstance& instance)
{
    std::vector<std::vector<float>> corners;
    const PRenderDataSource* source = instance.getSource(0);
    // findStream gives an index, not a stream. The first stream of the vertex type holds the
    // positions, read below as three packed floats each.
    const PRenderStream* positions = source->getStream(source->findStream(&PRenderType::vertex, 0));
    const PRenderIndexSource* indices = source->getIndexSource();
    const auto* values = reinterpret_cast<const float*>(positions->getData());
    // A source without indices gives no corners, which then fails the comparison.
    for (uint32_t i = 0; indices != nullptr && i < indices->getCount(); ++i) {
        // The indices may be 16 or 32 bits wide; anything that is not a 16-bit type is read as 32
        // bits.
        const uint32_t k = indices->getIndexType()->getId() == kDataTypeUshort
                               ? static_cast<const uint16_t*>(indices->getIndices())[i]
                               : static_cast<const uint32_t*>(indices->getIndices())[i];
        // Resolving each index to its position makes the result independent of how vertices were
        // shared or ordered: index 2 reads floats 6, 7 and 8.
        corners.push_back({values[k * 3], values[k * 3 + 1], values[k * 3 + 2]});
    }
    return corners;
}

// Two groups of two materials: each becomes a node of one render node drawing the group's
// triangles with its material's effect, whose diffuse colour is the material's Kd.
TEST_F(SceneFixture, ObjGroupsExportedByAssimpDrawWithTheirMaterials)
{
    TestSupport::TempDir folder;
    std::ofstream(folder.file("two.mtl"))
        << "newmtl Red\nKd 0.75 0.25 0.125\nnewmtl Blue\nKd 0.125 0.25 0.75\n";
    // OBJ counts vertices from 1. The left group is the unit square as two triangles; the right
    // one, 2 5 6, is (1,0,0), (2,0,0), (2,1,0).
    std::ofstream(folder.file("two.obj"))
        << "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
           "vn 0 0 1\ng left\nusemtl Red\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"
           "g right\nusemtl Blue\nf 2//1 5//1 6//1\n";
    const std::string document = exported(folder, folder.file("two.obj"));
    ASSERT_FALSE(document.empty());
    struct Expected
    {
        const char* node;
        const char* material;
        // The components are sums of powers of two, so they survive the trip through text and can
        // be compared exactly.
        std::vector<float> kd;
        std::vector<std::vector<float>> corners;
    };
    const Expected expected[] = {
        {"left",
         "Red",
         {0.75f, 0.25f, 0.125f},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"right", "Blue", {0.125f, 0.25f, 0.75f}, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}}},
    };
    // The elements and their user objects are reached through the loader, so the checks run inside
    // the callback.
    convert(document, [&](PColladaLoader1_4& loader) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.node);
            auto* node = find<PRenderNode>(e.node);
            ASSERT_NE(node, nullptr);
            ASSERT_NE(node->getParent(), nullptr);
            // The exporter may or may not put a node of its own above the groups; a plain node and
            // the scene's root are both accepted.
            EXPECT_TRUE(node->getParent()->isA(&PRootNode::classDescriptor) ||
                        node->getParent()->getType() == &PNode::classDescriptor);
            const PRenderInstance* instance = node->getFirstRenderInstance();
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->getNextRenderInstance(), nullptr);
            ASSERT_TRUE(instance->isA(&PRenderStreamInstance::classDescriptor));
            EXPECT_EQ(drawnCorners(*static_cast<const PRenderStreamInstance*>(instance)), e.corners);
            // The shader instance is one of the group the material's effect became.
            auto* material = daeCast<domMaterial>(loader.findElement(e.material));
            ASSERT_NE(material, nullptr);
            ASSERT_NE(material->instanceEffect, nullptr);
            // The material refers to its effect by url. The shader group hangs on the effect as
            // its user object, and pointer equality proves that this very effect is drawn with.
            auto* effect = daeCast<domEffect>(material->instanceEffect->url.getTarget());
            ASSERT_NE(effect, nullptr);
            ASSERT_NE(instance->getShaderInstance(), nullptr);
            EXPECT_EQ(static_cast<PObject*>(instance->getShaderInstance()->getShaderGroup()),
                      static_cast<PObject*>(effect->getUserObject()));
            const domCOMMONProfile* profile = effect->profileCOMMON.get(0);
            ASSERT_NE(profile, nullptr);
            ASSERT_NE(profile->technique, nullptr);
            // Either shading model is accepted. With neither present the pointer is null and the
            // assertion below reports it.
            const daeElementShader* model =
                profile->technique->phong != nullptr
                    ? static_cast<const daeElementShader*>(profile->technique->phong)
                    : profile->technique->lambert;
            ASSERT_NE(model, nullptr);
            ASSERT_NE(model->diffuse, nullptr);
            ASSERT_NE(model->diffuse->color, nullptr);
            // Only red, green and blue are compared, since Kd has no alpha.
            EXPECT_EQ(std::vector<float>(model->diffuse->color->getValues(),
                                         model->diffuse->color->getValues() + 3),
                      e.kd);
        }
    });
}

// NFF gives a horizontal field of view and a resolution, which assimp writes as xfov and
// aspect_ratio: the camera's vertical angle follows from both; its hither is the near plane.
TEST_F(SceneFixture, AnNffViewExportedByAssimpBecomesACamera)
{
    TestSupport::TempDir folder;
    std::ofstream(folder.file("view.nff"))
        << "v\nfrom 0 0 5\nat 0 0 0\nup 0 1 0\nangle 60\nhither 0.1\n"
           "resolution 320 240\nf 1 0 0 0 0 0 0 0\np 3\n0 0 0\n1 0 0\n0 1 0\n";
    const std::string document = exported(folder, folder.file("view.nff"));
    ASSERT_FALSE(document.empty());
    ASSERT_EQ(load(document), PE_RESULT_NO_ERROR) << printed;
    std::vector<PCameraNode*> cameras;
    // The camera's name is up to the exporter, so it is found by walking all camera nodes.
    for (PDatabaseListableIterator<PCameraNode> it(database); it.isValid(); it.next()) {
        cameras.push_back(it.getCurrent());
    }
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_TRUE(cameras[0]->isPerspective());
    EXPECT_FLOAT_EQ(cameras[0]->getNearPlane(), 0.1f);
    const double degrees = 180.0 / 3.14159265358979323846;
    // Half the horizontal angle is 30 degrees; its tangent, 0.577, times 240/320 gives 0.433, an
    // angle of 23.41 degrees, so the vertical angle is about 46.83. degrees converts radians to
    // degrees, and dividing by it goes the other way.
    EXPECT_NEAR(cameras[0]->getFOV(), 2.0 * std::atan(std::tan(30.0 / degrees) * 240.0 / 320.0) * degrees, 1e-3);
    EXPECT_NE(cameras[0]->getParent(), nullptr);
}

} // namespace
} // namespace ColladaTest
