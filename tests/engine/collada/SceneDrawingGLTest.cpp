#include "ColladaTestSupport.h"
#include "GLShaderTestSupport.h"
#include "GoldenImage.h"

#include "animation/PAnimationModule.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "framework/PUtilityImages.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// A document of a camera, a directional light, a checkered phong cube and a lambert pyramid,
// loaded from a folder that holds its TGA image, the way a game's database loads it.
class SceneDrawingGLTest : public GLTest::GLShaderFixture
{
protected:
    void SetUp() override
    {
        static PUtilityTGA tga;
        ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
        registerColladaUtilities();
        GLShaderFixture::SetUp();
        writeChecker(folder.file("lit-scene-checker.tga"));
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("yard", ("file:" + folder.path().string()).c_str(), id),
                  PE_RESULT_NO_ERROR);
        scene = PDatabaseRegistry::getDatabase(id);
        ASSERT_NE(scene, nullptr);
        const std::string document = readFile(std::string(PIMLOX_TEST_DATA_DIR) + "/collada/lit-scene.dae");
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        scene->getLock().lockExclusive();
        ASSERT_EQ(scene->loadFromStream(&stream), PE_RESULT_NO_ERROR) << capture.text();
        scene->getLock().unlockExclusive();
        root = first<PRootNode>();
        camera = first<PCameraNode>();
        sun = first<PLightNode>();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(sun, nullptr);
    }

    // An 8 x 8 TGA, bottom row first, of an orange and teal checker of 2 x 2 squares, opaque.
    static void writeChecker(const std::string& path)
    {
        const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 8};
        std::ofstream tga(path, std::ios::binary);
        tga.write(reinterpret_cast<const char*>(header), sizeof(header));
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const bool orange = ((x / 2) + (y / 2)) % 2 == 0;
                const unsigned char bgra[4] = {static_cast<unsigned char>(orange ? 40 : 150),
                                               static_cast<unsigned char>(orange ? 150 : 140),
                                               static_cast<unsigned char>(orange ? 250 : 20), 255};
                tga.write(reinterpret_cast<const char*>(bgra), sizeof(bgra));
            }
        }
    }

    template <typename T> T* first() const
    {
        PDatabaseListableIterator<T> it(scene);
        return it.isValid() ? it.getCurrent() : nullptr;
    }

    TestSupport::TempDir folder;
    PDatabase* scene = nullptr;
    PRootNode* root = nullptr;
    PCameraNode* camera = nullptr;
    PLightNode* sun = nullptr;
};

// The summed brightness of the image's pixels.
uint64_t brightness(const GLTest::RgbImage& image)
{
    uint64_t sum = 0;
    for (const uint8_t channel : image.pixels) {
        sum += channel;
    }
    return sum;
}

// A textured phong cube and a lambert pyramid lit by the document's directional light, the cube's
// light bound by its material and the pyramid's taken from the scene.
TEST_F(SceneDrawingGLTest, LitDocumentDrawsTheGoldenPicture)
{
    const GLTest::RgbImage image = GLTest::drawScene(*renderInterface, root, camera);
    const std::string verdict = GLTest::compareWithGolden("collada_lit_scene", image, 6);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

// A directional light shines by its direction alone: turned to shine from behind and below it
// leaves the meshes dark, and moved without turning it lights them as before.
TEST_F(SceneDrawingGLTest, TheDocumentsDirectionalLightShinesByItsDirection)
{
    const GLTest::RgbImage lit = GLTest::drawScene(*renderInterface, root, camera);
    const Vectormath::Aos::Matrix4 toward = sun->getLocalMatrix();

    sun->setLocalMatrix(Vectormath::Aos::Matrix4::rotationX(3.14159265f) * toward);
    const GLTest::RgbImage turned = GLTest::drawScene(*renderInterface, root, camera);
    EXPECT_LT(brightness(turned) * 3, brightness(lit) * 2);

    sun->setLocalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(4.0f, -3.0f, -6.0f)) *
                        toward);
    const GLTest::RgbImage moved = GLTest::drawScene(*renderInterface, root, camera);
    std::string difference;
    for (size_t i = 0; i < lit.pixels.size() && difference.empty(); ++i) {
        if (std::abs(lit.pixels[i] - moved.pixels[i]) > 2) {
            difference = "the moved light changed byte " + std::to_string(i);
        }
    }
    EXPECT_TRUE(difference.empty()) << difference;
}

} // namespace
} // namespace ColladaTest
