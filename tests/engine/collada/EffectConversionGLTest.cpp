/*
 * Converts COLLADA effects into shader groups and checks the groups' parameters, textures, pass
 * states and, in the last test, the picture they draw. Documents are parsed to a tree, and inside
 * the inspect callback, while the tree is alive, a loader turns images into textures and effects
 * into groups, leaving the results as user objects on the elements. Images must have their
 * textures before the effects are converted, because an effect finds its texture through its
 * image. The groups live in the database, so they can be used after the tree is gone. The sources
 * range from inline profiles and a sample file to documents exported by assimp.
 */
#include "ColladaTestSupport.h"
#include "GLShaderTestSupport.h"
#include "GoldenImage.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PUtilityImages.h"
#include "core/PDatabase.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"
#include "render/PShaderProgram.h"
#include "render/PTexture.h"
#include "render/PTextureImageBlockType.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// The GL back-end with the COLLADA utilities: the Cg layer reflects the default programs'
// parameters, so the groups have them.
class EffectConversionGLTest : public GLTest::GLShaderFixture
{
protected:
    // The TGA utility is static, so it is built once, at the first test that gets here, and stays
    // alive for the later tests of the program instead of ending with one fixture.
    void SetUp() override
    {
        // Images convert through the TGA reader this utility lists.
        static PUtilityTGA tga;
        registerColladaUtilities();
        GLShaderFixture::SetUp();
    }
    // The directory is where relative image names are looked up. Tests that read image files pass
    // "file:" and their temporary folder; the others leave it null because they never load an
    // image from disk.
    PDatabase* makeDatabase(const char* name, const char* directory = nullptr)
    {
        uint32_t id = 0;
        EXPECT_EQ(PDatabase::createDatabase(name, directory, id), PE_RESULT_NO_ERROR);
        return PDatabaseRegistry::getDatabase(id);
    }
};

// A group without the parameter gives four times -1. No colour expected in these tests has that
// value, so a missing parameter shows up as a failed comparison instead of a read through null.
std::array<float, 4> vector4Of(const PShaderGroup& group, const char* name)
{
    const PShaderParameterValue* value = group.findValue(name, 0);
    if (value == nullptr) {
        return {-1, -1, -1, -1};
    }
    return {value->data[0], value->data[1], value->data[2], value->data[3]};
}

// Null covers two cases that the tests treat alike: the group has no "texture" parameter, as with
// an untextured effect, or it has one with no texture set, as when the image was not found.
const PTexture* textureOf(const PShaderGroup& group)
{
    const PShaderParameterValue* value = group.findValue("texture", 0);
    return value != nullptr ? value->texture : nullptr;
}

// Reads the first pass, which is enough here because the converted groups checked with it are told
// apart by the fragment program of that pass.
std::string fragmentSource(const PShaderGroup& group)
{
    const PShaderProgramCode* code =
        group.getPass(0)->getFragmentProgram()->findCodeByType(&PShaderProgramCodeType::cgSource);
    return code != nullptr ? reinterpret_cast<const char*>(code->code) : "";
}

// The images of the document get a texture each by hand, as their conversion would give them; then
// the effects are converted and the first effect's group (null when it has none) is checked.
void convertEffects(PDatabase* database, const std::string& libraries, const std::string& printed,
                    const std::function<void(PShaderGroup*, const PTexture*)>& check)
{
    // The work is done in the callback because the elements, and the user objects hanging on them,
    // can be reached only until parseDocument frees the tree. An ASSERT in here leaves the
    // callback, not the test.
    const Parsed parsed = parseDocument(colladaDocument(libraries), [&](PColladaLoaderExpat& context) {
        auto* root = daeCast<domCOLLADA>(context.getRoot());
        // Keeps the first texture made, which the check compares with the one the group ended up
        // with. The documents built by effect() have one image, so there it is the texture of
        // 'img'.
        PTexture* texture = nullptr;
        for (uint32_t l = 0; l < root->libraryImages.getCount(); ++l) {
            for (uint32_t i = 0; i < root->libraryImages.get(l)->image.getCount(); ++i) {
                domImage* image = root->libraryImages.get(l)->image.get(i);
                PTexture* made = nullptr;
                ASSERT_EQ(database->createObject(image->getId(), made), PE_RESULT_NO_ERROR);
                // The effect conversion picks up an image's texture from its user object, so this
                // link stands in for a run of processImages and no image file is needed.
                image->setUserObject(made);
                texture = texture == nullptr ? made : texture;
            }
        }
        PColladaLoader1_4 loader(database, &context);
        ASSERT_EQ(loader.processEffects(*root), PE_RESULT_NO_ERROR);
        domEffect* effect = root->libraryEffects.get(0)->effect.get(0);
        // An effect that was not converted has no user object, and the cast keeps that null, so
        // the check sees a null group.
        check(static_cast<PShaderGroup*>(effect->getUserObject()), texture);
    });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    // An empty expected text is found at position 0 of any output, so cases that give "" make no
    // demand on what was printed.
    EXPECT_NE(parsed.printed.find(printed), std::string::npos) << parsed.printed;
}

// Wraps a profile into libraries with one image, 'img', and one effect, 'fx'. The file a.tga need
// not exist, since convertEffects makes the texture by hand.
std::string effect(const std::string& profile)
{
    return "<library_images><image id='img'><init_from>a.tga</init_from></image></library_images>"
           "<library_effects><effect id='fx'>" +
           profile + "</effect></library_effects>";
}

// The two parameters form the chain a COLLADA 1.4 texture goes through: texture 'samp' names the
// sampler, its source names the surface 'surf', and the surface's init_from names the image 'img'.
std::string samplerParams()
{
    return "<newparam sid='surf'><surface type='2D'><init_from>img</init_from></surface></newparam>"
           "<newparam sid='samp'><sampler2D><source>surf</source></sampler2D></newparam>";
}

TEST_F(EffectConversionGLTest, CommonProfilesBecomeDefaultGroups)
{
    // One effect profile, a piece of text the conversion must print, and a check that gets the
    // group (null when none was made) and the texture of the image.
    struct Case
    {
        const char* what;
        std::string profile;
        const char* printed;
        std::function<void(PShaderGroup*, const PTexture*)> check;
    };
    // Besides the lit profiles, the table holds the ones that must give no group: an effect with
    // nothing but a constant shader, which prints a message, and one that has a Cg profile, even
    // though its common profile alone could be converted.
    const Case cases[] = {
        {"lambert colour",
         "<profile_COMMON><technique><lambert><diffuse><color>0.5 0.5 0.5 1</color></diffuse></lambert>"
         "</technique></profile_COMMON>",
         "",
         [](PShaderGroup* group, const PTexture*) {
             ASSERT_NE(group, nullptr);
             EXPECT_EQ(std::string(group->getName()).rfind("lambertShaderGroup", 0), 0u);
             // Exact comparison works because 0.5 and 1 have exact float values.
             EXPECT_EQ(vector4Of(*group, "diffuse"), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
             EXPECT_EQ(textureOf(*group), nullptr);
             EXPECT_EQ(fragmentSource(*group).find("sampler2D"), std::string::npos);
         }},
        {"phong texture through a sampler and a surface",
         "<profile_COMMON>" + samplerParams() +
             "<technique><phong><diffuse><texture texture='samp' "
             "texCoord='UV'/></diffuse></phong></technique>"
             "</profile_COMMON>",
         "",
         [](PShaderGroup* group, const PTexture* texture) {
             ASSERT_NE(group, nullptr);
             EXPECT_EQ(std::string(group->getName()).rfind("phongShaderGroup", 0), 0u);
             // With a texture as its diffuse, the effect gives no colour, and the parameter is
             // expected to be white.
             EXPECT_EQ(vector4Of(*group, "diffuse"), (std::array<float, 4>{1, 1, 1, 1}));
             EXPECT_EQ(textureOf(*group), texture);
             EXPECT_NE(fragmentSource(*group).find("sampler2D"), std::string::npos);
             EXPECT_FALSE(group->getInstancesRequireSorting());
         }},
        {"phong texture naming the image",
         "<profile_COMMON><technique><phong><diffuse><texture texture='img'/></diffuse></phong></technique>"
         "</profile_COMMON>",
         "",
         [](PShaderGroup* group, const PTexture* texture) {
             ASSERT_NE(group, nullptr);
             // No newparam is called 'img' in this profile, so the name has to be taken as the id
             // of the image itself.
             EXPECT_EQ(textureOf(*group), texture);
         }},
        {"blinn whose diffuse texture is the transparent one",
         "<profile_COMMON>" + samplerParams() +
             "<technique><blinn><diffuse><texture texture='samp'/></diffuse>"
             "<transparent><texture texture='samp'/></transparent></blinn></technique></profile_COMMON>",
         "",
         [](PShaderGroup* group, const PTexture* texture) {
             ASSERT_NE(group, nullptr);
             const PPassState& state = group->getPass(0)->getState();
             // The same texture as diffuse and transparent makes a single blended pass with an
             // alpha test. Its source factor is 6, unlike the 1 of the loader's two-pass blended
             // groups; the destination factor 7 is the same.
             EXPECT_EQ(state.blendEnable, 1u);
             EXPECT_EQ(state.blendSourceColor, 6u);
             EXPECT_EQ(state.blendDestColor, 7u);
             EXPECT_EQ(state.alphaTestEnable, 1u);
             EXPECT_EQ(state.alphaTestFunction, 4u);
             EXPECT_FLOAT_EQ(state.alphaTestReference, 0.1f);
             EXPECT_NE(fragmentSource(*group).find("t.w"), std::string::npos);
             // What a blended surface shows depends on what was drawn before it, so its instances
             // have to be sorted.
             EXPECT_TRUE(group->getInstancesRequireSorting());
             EXPECT_EQ(textureOf(*group), texture);
         }},
        {"blinn whose transparent texture differs",
         "<profile_COMMON>" + samplerParams() +
             "<technique><blinn><diffuse><texture texture='samp'/></diffuse>"
             "<transparent><texture texture='img'/></transparent></blinn></technique></profile_COMMON>",
         "",
         [](PShaderGroup* group, const PTexture*) {
             ASSERT_NE(group, nullptr);
             // Here 'samp' leads through the surface to 'img' as well, so both references end at
             // the same image. The group still stays opaque: the two must name the same thing, not
             // just reach the same texture.
             EXPECT_EQ(group->getPass(0)->getState().blendEnable, 0u);
             EXPECT_EQ(group->getPass(0)->getState().alphaTestEnable, 0u);
             EXPECT_EQ(fragmentSource(*group).find("t.w"), std::string::npos);
             EXPECT_FALSE(group->getInstancesRequireSorting());
         }},
        {"constant only",
         "<profile_COMMON><technique><constant><emission><color>1 0 0 1</color></emission></constant>"
         "</technique></profile_COMMON>",
         "PColladaLoader1_4::processEffects: Found a constant shader - currently unsupported.\n",
         [](PShaderGroup* group, const PTexture*) { EXPECT_EQ(group, nullptr); }},
        {"Cg and common profiles",
         "<profile_CG/><profile_COMMON><technique><lambert/></technique></profile_COMMON>", "",
         [](PShaderGroup* group, const PTexture*) { EXPECT_EQ(group, nullptr); }},
        {"a surface naming nothing",
         "<profile_COMMON><newparam sid='surf'><surface><init_from>nothing</init_from></surface></newparam>"
         "<newparam sid='samp'><sampler2D><source>surf</source></sampler2D></newparam>"
         "<technique><phong><diffuse><texture "
         "texture='samp'/></diffuse></phong></technique></profile_COMMON>",
         "getTexture: When loading your COLLADA 1.4 file the loader was unable to find \"nothing\" - this "
         "means "
         "that an <init_from> or <init_cube> was incorrect\n",
         [](PShaderGroup* group, const PTexture*) {
             // A surface that leads nowhere costs the effect its texture but not its group: the
             // message is printed and the conversion still reports success.
             ASSERT_NE(group, nullptr);
             EXPECT_EQ(textureOf(*group), nullptr);
         }},
    };
    // Each case gets a database of its own, named after it, so the groups and the image's texture
    // do not meet those of an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        convertEffects(makeDatabase(c.what), effect(c.profile), c.printed, c.check);
    }
}

// The sample document: its three lit effects get groups, the constant one none; the foliage group
// is the blended one.
TEST_F(EffectConversionGLTest, TheSampleDocumentsEffectsBecomeGroups)
{
    PDatabase* database = makeDatabase("sample");
    const Parsed parsed =
        parseDocument(readFile(std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/effects.dae"),
                      [&](PColladaLoaderExpat& context) {
                          auto* root = daeCast<domCOLLADA>(context.getRoot());
                          PColladaLoader1_4 loader(database, &context);
                          ASSERT_EQ(loader.processEffects(*root), PE_RESULT_NO_ERROR);
                          const domEffectLibrary* effects = root->libraryEffects.get(0);
                          ASSERT_EQ(effects->effect.getCount(), 4u);
                          // Indexed by the effects' order in the library: the constant effect is
                          // the fourth, and the foliage effect read below is at index 2.
                          // Reordering the sample file means changing both.
                          const bool hasGroup[] = {true, true, true, false};
                          for (uint32_t e = 0; e < 4; ++e) {
                              // Images are not converted in this test, so it looks at whether a
                              // group exists and leaves textures aside.
                              EXPECT_EQ(effects->effect.get(e)->getUserObject() != nullptr, hasGroup[e])
                                  << effects->effect.get(e)->getId();
                          }
                          auto* foliage = static_cast<PShaderGroup*>(effects->effect.get(2)->getUserObject());
                          ASSERT_NE(foliage, nullptr);
                          EXPECT_TRUE(foliage->getInstancesRequireSorting());
                      });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    EXPECT_NE(parsed.printed.find("Found a constant shader"), std::string::npos);
}

// The effects assimp writes for an OBJ file's materials: an untextured one keeps its Kd as
// "diffuse", and one with a map_Kd gets its TGA file, found beside the document, as "texture".
TEST_F(EffectConversionGLTest, MaterialsAssimpExportsBecomePhongGroups)
{
    // Holds the OBJ file, its materials, the texture and assimp's export side by side, so that the
    // bare name tex.tga can be found from the folder.
    TestSupport::TempDir folder;
    std::ofstream(folder.file("m.mtl"), std::ios::binary) << "newmtl plain\nKd 0.1 0.2 0.3\n"
                                                             "newmtl tex\nKd 1 1 1\nmap_Kd tex.tga\n";
    // One triangle per material, so that the export has a use for both. The streams for these two
    // text files are temporaries and close at the end of their statements.
    std::ofstream(folder.file("q.obj"), std::ios::binary)
        << "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
           "g a\nusemtl plain\nf 1/1/1 2/2/1 3/3/1\ng b\nusemtl tex\nf 2/2/1 4/3/1 3/1/1\n";
    // A 2 x 2 true-colour TGA with alpha, bottom row first, texels in blue, green, red, alpha order.
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    // The first texel, 0 0 255 255, is opaque red, and the second, 0 255 0 128, is green at half
    // alpha. With four different colours, a swapped channel or row would change the bytes compared
    // below.
    const unsigned char texels[16] = {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 255, 255, 255, 255, 0};
    std::ofstream tga(folder.file("tex.tga"), std::ios::binary);
    tga.write(reinterpret_cast<const char*>(header), sizeof(header));
    tga.write(reinterpret_cast<const char*>(texels), sizeof(texels));
    // This stream has a name and would stay open to the end of the test, so it is closed here to
    // have all its bytes in the file before the image is read.
    tga.close();
    const TestSupport::ChildOutcome exported =
        TestSupport::runProgram({"/usr/bin/assimp", "export", folder.file("q.obj"), folder.file("q.dae")});
    // Ends the test here, since the rest has nothing to read without the exported document.
    ASSERT_EQ(exported.exitCode, 0)
        << "the oracle, assimp export (Debian package assimp-utils), is needed here\n"
        << exported.output << exported.errors;

    PDatabase* database = makeDatabase("exported", ("file:" + folder.path().string()).c_str());
    const Parsed parsed = parseDocument(readFile(folder.file("q.dae")), [&](PColladaLoaderExpat& context) {
        auto* root = daeCast<domCOLLADA>(context.getRoot());
        PColladaLoader1_4 loader(database, &context);
        // Runs before processEffects, which looks for the textures that this step leaves on the
        // images.
        loader.processImages(*root);
        ASSERT_EQ(loader.processEffects(*root), PE_RESULT_NO_ERROR);
        // The elements are fetched by id: the export names the effect of a material by the
        // material's name with "-fx" added.
        auto* plain = static_cast<PShaderGroup*>(context.findElement("plain-fx")->getUserObject());
        auto* textured = static_cast<PShaderGroup*>(context.findElement("tex-fx")->getUserObject());
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(textured, nullptr);
        EXPECT_EQ(std::string(plain->getName()).rfind("phongShaderGroup", 0), 0u);
        // Exact comparison again, though 0.1 has no exact float value: the decimal text has to
        // come through the export and the parse to the same nearest float. Kd has three
        // components, and the fourth is expected to be 1.
        EXPECT_EQ(vector4Of(*plain, "diffuse"), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
        EXPECT_EQ(textureOf(*plain), nullptr);
        EXPECT_EQ(vector4Of(*textured, "diffuse"), (std::array<float, 4>{1, 1, 1, 1}));
        const PTexture* texture = textureOf(*textured);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), 2u);
        EXPECT_EQ(texture->getHeight(), 2u);
        // Red, half-covering green, blue and clear white, as red, green, blue and alpha bytes.
        ASSERT_EQ(texture->getBitsPerTexel(), 32u);
        ASSERT_GT(texture->getImageBlockCount(), 0u);
        const PTextureImageBlock* block = texture->getImageBlock(0);
        const std::vector<uint8_t> expected = {255, 0, 0,   255, 0,   255, 0,   128,
                                               0,   0, 255, 255, 255, 255, 255, 0};
        // The block may hold more than the 2 x 2 x 4 = 16 bytes compared. The rows are expected in
        // the file's order, bottom row first, with red and blue exchanged: the file's 0 0 255 255
        // becomes 255 0 0 255.
        ASSERT_GE(block->size, expected.size());
        EXPECT_EQ(std::vector<uint8_t>(block->data, block->data + expected.size()), expected);
    });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

// Writes a TGA of side x side texels, bottom row first, of an orange and teal checker of 2 x 2
// squares, opaque.
void writeChecker(const std::string& path, uint8_t side)
{
    // The width and height are 16-bit fields with the low byte first. The side goes into the low
    // bytes and the high ones stay zero, so a uint8_t holds any side this header can state.
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, side, 0, side, 0, 32, 8};
    std::ofstream tga(path, std::ios::binary);
    tga.write(reinterpret_cast<const char*>(header), sizeof(header));
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // Integer division groups the texels in pairs: at y = 0, x = 0 and 1 give 0 and are
            // light, x = 2 and 3 give 1 and are dark. At x = 2, y = 2 the sum is 2, light again.
            const bool light = ((x / 2) + (y / 2)) % 2 == 0;
            // Blue comes first in the file, so the light square's 40, 150, 250 is red 250, green
            // 150, blue 40, the orange; the dark one is red 20, green 140, blue 150, the teal.
            const unsigned char bgra[4] = {static_cast<unsigned char>(light ? 40 : 150),
                                           static_cast<unsigned char>(light ? 150 : 140),
                                           static_cast<unsigned char>(light ? 250 : 20), 255};
            tga.write(reinterpret_cast<const char*>(bgra), sizeof(bgra));
        }
    }
}

// A cube of position, normal and texture coordinates drawn on a new render node with the instance,
// its streams bound to the group's inputs in order.
PRenderNode* addCube(PDatabase* database, PRootNode* root, const char* name, PShaderInstance* instance,
                     const PShaderGroup& group, float x)
{
    std::vector<float> values;
    std::vector<uint16_t> indices;
    GLTest::cubeMesh(true, values, indices);
    // A vertex is 3 + 3 + 2 = 8 floats, and the stream list has to follow the order of the values
    // in the mesh.
    PRenderDataSource* data = GLTest::makeDataSource(database, std::string(name) + "Data",
                                                     {{kDataTypeFloat3, &PRenderType::vertex},
                                                      {kDataTypeFloat3, &PRenderType::normal},
                                                      {kDataTypeFloat2, &PRenderType::st}},
                                                     values, 24, indices);
    PRenderNode* node = nullptr;
    PRenderStreamInstance* draw = nullptr;
    EXPECT_EQ(database->createObject(name, node), PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->createObject((std::string(name) + "Draw").c_str(), draw), PE_RESULT_NO_ERROR);
    // The EXPECT checks above record a failure and go on, so the pointers are tested before use.
    // The caller asserts on the null returned here.
    if (node == nullptr || draw == nullptr || data == nullptr) {
        return nullptr;
    }
    node->setBounds(Vectormath::Aos::Point3(-0.7f, -0.7f, -0.7f), Vectormath::Aos::Point3(0.7f, 0.7f, 0.7f));
    // The rightmost factor acts first: the cube turns about its own centre, by Y and then by X,
    // and is moved to its place afterwards. In the other order the rotations would swing it around
    // the origin.
    node->setLocalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(x, 0.0f, -3.4f)) *
                         Vectormath::Aos::Matrix4::rotationX(0.5f) *
                         Vectormath::Aos::Matrix4::rotationY(0.6f));
    EXPECT_EQ(root->addChild(node), PE_RESULT_NO_ERROR);
    PLinkHandler& handler = getDefaultLinkHandler();
    EXPECT_EQ(draw->setShaderInstance(instance, false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(draw->addSource(data, handler), PE_RESULT_NO_ERROR);
    // The one data source supplies both the vertex streams and the indices.
    EXPECT_EQ(draw->setIndices(data, handler), PE_RESULT_NO_ERROR);
    // Pairs input k with stream k, which is right as long as the group lists its inputs in the
    // order position, normal, texture coordinates. A group with fewer inputs leaves the later
    // streams unused. The entries are set before the map is built from them.
    for (uint32_t k = 0; k < group.getStreamInputCount(); ++k) {
        EXPECT_EQ(draw->setStreamMapEntry(k, 0, k), PE_RESULT_NO_ERROR);
    }
    EXPECT_EQ(draw->buildStreamMap(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(node->addRenderInstance(draw), PE_RESULT_NO_ERROR);
    return node;
}

// A textured phong effect, its checker image converted from its file, drawn on the left cube, and
// the blended lambert group with a half-covering blue on the right one, lit by one light.
TEST_F(EffectConversionGLTest, ConvertedAndBlendedGroupsDrawTheGoldenPicture)
{
    // The folder lasts until the end of the test, so the checker file is still there when
    // processImages reads it through the database's directory.
    TestSupport::TempDir folder;
    writeChecker(folder.file("checker.tga"), 8);
    PDatabase* drawn = makeDatabase("drawn", ("file:" + folder.path().string()).c_str());
    PRootNode* root = nullptr;
    PCameraNode* camera = nullptr;
    PLightNode* sun = nullptr;
    ASSERT_EQ(drawn->createObject("root", root), PE_RESULT_NO_ERROR);
    ASSERT_EQ(drawn->createObject("camera", camera), PE_RESULT_NO_ERROR);
    ASSERT_EQ(drawn->createObject("sun", sun), PE_RESULT_NO_ERROR);
    camera->setAspect(64.0f / 48.0f);
    camera->setFOV(50.0f);
    camera->setNearPlane(0.5f);
    camera->setFarPlane(50.0f);
    ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
    (void)sun->setType(PLightType::Directional);
    sun->setColor(Vectormath::Aos::Vector4(1.0f, 0.95f, 0.85f, 1.0f));
    // For a directional light the orientation is what matters, not the place. Looking from the
    // origin to (-0.5, -0.7, -1) turns it left, down and away from the viewer.
    sun->setLocalMatrix(Vectormath::Aos::Matrix4::lookAtFrame(Vectormath::Aos::Point3(0, 0, 0),
                                                              Vectormath::Aos::Point3(-0.5f, -0.7f, -1.0f),
                                                              Vectormath::Aos::Vector3(0, 1, 0)));
    ASSERT_EQ(root->addChild(sun), PE_RESULT_NO_ERROR);

    // The names sit at different levels: the image's init_from is the file checker.tga, while the
    // surface's init_from is the image's id, 'checker'.
    const std::string document = colladaDocument(
        "<library_images><image id='checker'><init_from>checker.tga</init_from></image></library_images>"
        "<library_effects><effect id='fx'><profile_COMMON>"
        "<newparam sid='surf'><surface type='2D'><init_from>checker</init_from></surface></newparam>"
        "<newparam sid='samp'><sampler2D><source>surf</source></sampler2D></newparam>"
        "<technique><phong><diffuse><texture texture='samp' texCoord='UV'/></diffuse></phong></technique>"
        "</profile_COMMON></effect></library_effects>");
    // Declared outside the callback to carry the group out of it. The element that points to the
    // group goes away with the tree, but the group belongs to the database and stays usable.
    PShaderGroup* textured = nullptr;
    const Parsed parsed = parseDocument(document, [&](PColladaLoaderExpat& context) {
        auto* tree = daeCast<domCOLLADA>(context.getRoot());
        PColladaLoader1_4 loader(drawn, &context);
        loader.processImages(*tree);
        ASSERT_EQ(loader.processEffects(*tree), PE_RESULT_NO_ERROR);
        textured = static_cast<PShaderGroup*>(context.findElement("fx")->getUserObject());
    });
    ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    ASSERT_NE(textured, nullptr);
    // Checked before anything is drawn, so that an image that failed to load is reported as that
    // and not as a wrong picture.
    ASSERT_NE(textureOf(*textured), nullptr);
    PColladaLoader defaults;
    // Kind 0 is the untextured blended group, so its colour and its alpha come from the diffuse
    // parameter set below.
    PShaderGroup* blended = defaults.getBlendedLambertShaderGroup(0, drawn);
    ASSERT_NE(blended, nullptr);

    PResult result = PE_RESULT_NO_ERROR;
    PShaderInstance* left = textured->createShaderInstance(drawn, "leftMaterial", &result);
    PShaderInstance* right = blended->createShaderInstance(drawn, "rightMaterial", &result);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const int32_t diffuse = blended->findParameter("diffuse", 0);
    // A parameter that was not found gives a negative index, which the cast to unsigned below
    // would turn into a huge one.
    ASSERT_GE(diffuse, 0);
    // Set on the instance, so the group's own default value stays as it was. The fourth component,
    // 0.5, makes the cube half-covering.
    ASSERT_EQ(right->setParameterVector4(static_cast<uint32_t>(diffuse),
                                         Vectormath::Aos::Vector4(0.2f, 0.5f, 1.0f, 0.5f)),
              PE_RESULT_NO_ERROR);
    ASSERT_NE(addCube(drawn, root, "leftCube", left, *textured, -0.9f), nullptr);
    ASSERT_NE(addCube(drawn, root, "rightCube", right, *blended, 0.9f), nullptr);

    const GLTest::RgbImage image = GLTest::drawScene(*renderInterface, root, camera);
    // The comparison returns an empty text when the picture matches the stored one and otherwise a
    // message, which the check prints.
    const std::string verdict = GLTest::compareWithGolden("collada_effect_cubes", image, 6);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

} // namespace
} // namespace ColladaTest
