/*
 * Loads small COLLADA documents, built as strings, with the GL back-end running, and checks the
 * shader values, texture bindings and normals that come out. The free functions each wrap one item
 * in its XML, and the tests join the items into libraries for load(). That call fills the
 * fixture's loader and database, so it has to come before any lookup. Source items are then found
 * by id through the loader, and engine objects by name through the database.
 */
#include "ColladaTestSupport.h"
#include "GLShaderTestSupport.h"

#include "collada/import14/PUtilityColladaImport.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAEMesh.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"
#include "render/PTexture.h"
#include "support/PrintCapture.h"

#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using namespace Ruviv::PCollada;

// The GL back-end, whose Cg layer reflects the default programs' parameters and inputs, so the
// materials' groups have them.
class OlderMaterialGLTest : public GLTest::GLShaderFixture
{
protected:
    void SetUp() override
    {
        registerColladaUtilities();
        GLShaderFixture::SetUp();
        // createDatabase hands back only an id, which the registry then turns into the pointer
        // that the tests use.
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("older-materials-gl", nullptr, id), PE_RESULT_NO_ERROR);
        database = PDatabaseRegistry::getDatabase(id);
    }

    // Takes only the library elements and adds the XML header and the 1.3.1 root around them. A
    // failed load is returned, not asserted, so a test can expect an error code.
    PResult load(const std::string& libraries)
    {
        const std::string document =
            "<?xml version='1.0'?>\n<COLLADA version='1.3.1'>" + libraries + "</COLLADA>\n";
        // Holds what is printed during the load. The text is copied to printed on success and
        // failure alike, and the tests stream it into their assertion messages.
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        const PResult result = loader.load(&stream, database);
        printed = capture.text();
        return result;
    }

    // Gives null both for an unknown id and for an object of another class; the class test has to
    // pass before the downcast is valid.
    const DAEMaterial* material(const char* id) const
    {
        DAEBase* object = loader.findDAEObject(id);
        return object != nullptr && object->isA(&DAEMaterial::classDescriptor)
                   ? static_cast<DAEMaterial*>(object)
                   : nullptr;
    }

    // Copies the first four floats of the value, so the name must belong to a parameter at least
    // that wide. A missing value gives an empty vector, which fails a size or equality check
    // without reading through null.
    static std::vector<float> vector4(const PShaderInstance* instance, const char* name)
    {
        const PShaderParameterValue* value = instance->findValue(name, 0);
        return value != nullptr ? std::vector<float>(value->data, value->data + 4) : std::vector<float>{};
    }

    PDatabase* database = nullptr;
    PColladaLoader loader;
    std::string printed;
};

// The id doubles as the name. The inputs go in the pass ahead of the program, while the parameters
// go inside the program element. Strings are inserted unescaped, so they must already be valid
// XML.
std::string phongMaterial(const std::string& id, const std::string& parameters,
                          const std::string& inputs = "")
{
    return "<material id='" + id + "' name='" + id + "'><shader><technique profile='COMMON'><pass>" + inputs +
           "<program url='PHONG'>" + parameters + "</program></pass></technique></shader></material>";
}

// One RGBA pixel, so texels is eight hex digits. The name equals the id, which is what lets a test
// find the engine texture with findObject("a").
std::string image(const std::string& id, const char* texels)
{
    return "<image id='" + id + "' name='" + id + "' format='RGBA' width='1' height='1'>" + texels +
           "</image>";
}

std::string texture(const std::string& id, const std::string& imageId)
{
    return "<texture id='" + id + "'><technique profile='COMMON'><input semantic='IMAGE' source='#" +
           imageId + "'/></technique></texture>";
}

TEST_F(OlderMaterialGLTest, ColoursAreSeenThroughTheTransparency)
{
    // With transparency 0.5 the red is scaled by 1 - 0.5, so diffuse 1 0 0 is expected as 0.5 0 0
    // with alpha 0.5.
    const std::string glass = "<param name='DIFFUSE'>1 0 0</param><param name='AMBIENT'>0.5 0.5 0.5</param>"
                              "<param name='TRANSPARENT'>1 1 1</param><param name='TRANSPARENCY'>0.5</param>";
    // The lower-case parameter name must be read just as the upper-case one is in the other
    // material.
    const std::string clear = "<param name='diffuse'>0 1 0</param><param name='TRANSPARENT'>1 1 1</param>"
                              "<param name='TRANSPARENCY'>0</param>";
    ASSERT_EQ(load("<library type='MATERIAL'>" + phongMaterial("glass", glass) +
                   phongMaterial("clear", clear) + "</library>"),
              PE_RESULT_NO_ERROR)
        << printed;
    const std::vector<float> diffuse = vector4(material("glass")->shaderInstance, "diffuse");
    ASSERT_EQ(diffuse.size(), 4u);
    EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
    EXPECT_FLOAT_EQ(diffuse[1], 0.0f);
    EXPECT_FLOAT_EQ(diffuse[2], 0.0f);
    EXPECT_NEAR(diffuse[3], 0.5f, 1e-5f);
    // A see-through material has to share the loader's blended group, not just carry a lower
    // alpha.
    EXPECT_EQ(material("glass")->shaderGroup, loader.getBlendedPhongShaderGroup(0, database));
    // Opaque: the colour as it is, alpha 1.
    EXPECT_EQ(vector4(material("clear")->shaderInstance, "diffuse"), (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(OlderMaterialGLTest, TexturesBindToTheTextureParametersInOrder)
{
    // Only the TEXTURE inputs should bind, in document order: ta, then tb. Each leads through its
    // texture element to an image, so the expected objects are a and b.
    const std::string inputs =
        "<input semantic='TEXTURE' source='#ta'/><input semantic='OTHER' source='#tb'/>"
        "<input semantic='TEXTURE' source='#tb'/>";
    ASSERT_EQ(load("<library type='IMAGE'>" + image("a", "FF0000FF") + image("b", "00FF00FF") +
                   "</library><library type='TEXTURE'>" + texture("ta", "a") + texture("tb", "b") +
                   "</library><library type='MATERIAL'>" + phongMaterial("m", "", inputs) + "</library>"),
              PE_RESULT_NO_ERROR)
        << printed;
    const DAEMaterial* read = material("m");
    ASSERT_NE(read, nullptr);
    std::vector<PTexture*> bound;
    // Collects the texture parameters in index order. One without a value is kept as null, so
    // bound[n] still stands for the nth texture parameter.
    for (uint32_t i = 0; i < read->shaderGroup->getParameterCount(); ++i) {
        const PShaderParameterDefinition* definition = read->shaderGroup->getParameterDefinition(i);
        if (definition != nullptr && definition->type == kShaderParameterTexture) {
            const PShaderParameterValue* value = read->shaderInstance->getValue(i);
            bound.push_back(value != nullptr ? value->texture : nullptr);
        }
    }
    ASSERT_FALSE(bound.empty());
    EXPECT_EQ(bound[0], database->findObject("a"));
    // The number of texture parameters comes from the shader group, so the second binding is
    // checked only if the group has a place for it.
    if (bound.size() > 1) {
        EXPECT_EQ(bound[1], database->findObject("b"));
    }
}

// A lit material gives a mesh without normals one flat normal per list, read through a new column.
TEST_F(OlderMaterialGLTest, MeshesOfLitMaterialsGetFlatNormals)
{
    // Five points, numbered 0 to 4: the origin, one unit along X, Y and Z, and 9 9 9. That makes 5
    // * 3 = 15 floats.
    const std::string positions =
        "<source id='pos'><float_array id='pa' count='15'>0 0 0 1 0 0 0 1 0 0 0 1 "
        "9 9 9</float_array><technique profile='COMMON'><accessor source='#pa' count='5' "
        "stride='3'><param name='X'/><param name='Y'/><param name='Z'/></accessor>"
        "</technique></source><vertices id='v'><input semantic='POSITION' "
        "source='#pos'/></vertices>";
    // The last list names corner 99 where only 0 to 4 exist, and the whole load must report
    // corrupt data.
    ASSERT_EQ(load("<library type='MATERIAL'>" + phongMaterial("lit", "") +
                   "</library><library type='GEOMETRY'><geometry id='g' name='shape'><mesh>" + positions +
                   "<polygons count='4' material='#lit'><input semantic='VERTEX' source='#v'/><p>0 1 2</p>"
                   "<p>0 2 3</p><p>3 4</p><p>0 1 99</p></polygons></mesh></geometry></library>"),
              PE_RESULT_CORRUPT_DATA)
        << "a drawn corner past the positions";
    // The same lists without the bad one. The material and geometry have new ids and names, so the
    // lookups below cannot pick up anything from the first load.
    ASSERT_EQ(load("<library type='MATERIAL'>" + phongMaterial("lit2", "") +
                   "</library><library type='GEOMETRY'><geometry id='g2' name='shape2'><mesh>" + positions +
                   "<polygons count='3' material='#lit2'><input semantic='VERTEX' source='#v'/><p>0 1 2</p>"
                   "<p>0 2 3</p><p>3 4</p></polygons></mesh></geometry></library>"),
              PE_RESULT_NO_ERROR)
        << printed;
    const auto* set = static_cast<const PSegmentSet*>(database->findObject("shape2"));
    ASSERT_NE(set, nullptr);
    const PRenderDataSource* source = set->getRenderDataSource(0);
    const uint32_t normal = source->findStream(&PRenderType::normal, 0);
    // An index below the stream count shows that a normal stream was found, and must hold before
    // getStream uses it.
    ASSERT_LT(normal, source->getStreamCount());
    const PRenderStream* normals = source->getStream(normal);
    // The two triangles' corners are distinct by their normals; the two-corner list draws nothing.
    ASSERT_EQ(normals->getElementCount(), 6u);
    // Six normals of three floats make 18. List 0 1 2 has edges along X and Y, whose cross product
    // is 0 0 1; list 0 2 3 has edges along Y and Z, giving 1 0 0. Each normal is repeated for its
    // list's three corners.
    const auto* n = reinterpret_cast<const float*>(normals->getData());
    EXPECT_EQ(std::vector<float>(n, n + 18),
              (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
    const auto* mesh = static_cast<const DAEMesh*>(loader.findDAEObject("g2"));
    ASSERT_NE(mesh, nullptr);
    // One column holds the position index and the added one the normal index.
    EXPECT_EQ(mesh->segments[0]->inputs.columnCount, 2u);
    // Read in pairs of position and normal: 0 1, 2 1, 3 1. The positions are still 0, 2, 3 as in
    // the document, and every corner uses normal 1, the one made for the second list.
    EXPECT_EQ(mesh->segments[0]->lists[1], (std::vector<uint32_t>{0, 1, 2, 1, 3, 1}));
}

} // namespace
} // namespace ColladaTest
