#pragma once

#include "ClientTestSupport.h"

#include "../engine/framework/SceneGLTestSupport.h"

#include "Foundation/Vector2.h"

#include "animation/PAnimationDataSource.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace ClientTest {

// Per channel: room for rounding differences between Mesa versions, far below what a wrong pose or a
// misplaced model gives.
constexpr int kGLTolerance = 6;

// What a frame is cleared to before its layers are drawn.
struct Backdrop
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    // The stencil value of the cleared frame: 0 is the upper world, any other the mirrored one.
    uint32_t stencil = 0;
};
constexpr Backdrop kNightBackdrop{0.08f, 0.07f, 0.12f};
constexpr Backdrop kDuskBackdrop{0.93f, 0.78f, 0.7f};

// Copies the files, paths under the staged game root, to the same paths under root, making their
// folders.
void copyStagedFiles(const std::filesystem::path& root, const std::vector<std::string>& files);
// Copies every staged shader program into root's content/shaders.
void copyStagedShaders(const std::filesystem::path& root);
// The paths of the named models under content/models.
std::vector<std::string> modelFiles(std::initializer_list<const char*> names);

// A started client world over the game's layers in a real OpenGL window, its models in layer 1,
// animated over the scratch the application sizes for them as the program's frame does. A test copies its content to the catalogue's root, sets up
// the fake level and sceneIndex, then calls this SetUp; everything is taken down again at the end.
class ClientGLWorld : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The camera at the centre (y down), zoom units wide, applied to the top scene.
    void look(Vector2 centre, float zoom);
    // One step of the world as the game's frame takes it with the camera held at the centre: the
    // timers, the world, its particles when asked, the application's render buffers, then the
    // animation networks of layer 1.
    void advance(float dt, Vector2 centre, float zoom, bool withParticles);
    // The layers named by draw order, in that order, over the backdrop; the frame read back.
    GLTest::RgbImage drawLayers(std::initializer_list<int32_t> layers, const Backdrop& backdrop);
    // Every layer in draw order over the backdrop.
    GLTest::RgbImage drawEveryLayer(const Backdrop& backdrop);
    // The image matches the golden picture of that name within kGLTolerance.
    static void expectGolden(const std::string& golden, const GLTest::RgbImage& image);

    // The scene the client world builds on (see Client::init).
    int32_t sceneIndex = 1;
    FakeLevel level;
    // The level of the tests that give the world one.
    ClientTest::PlayedLevel played;
    TestNetworkRole network{0, false};
    std::vector<uint32_t> databases;

private:
    GLTest::RgbImage draw(const std::vector<uint32_t>& layers, const Backdrop& backdrop);
};

} // namespace ClientTest
