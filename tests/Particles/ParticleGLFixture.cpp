/*
 * Sets up the engine state the particle tests need: staged shader and texture files, a new render
 * database, one scene on the scene stack, a palette manager and a camera handed to the fake
 * client. A test takes an emitter from make, fills its table behaviour and updates the emitter. It
 * then reads the vertex streams and shader parameters, or renders the layer to an image with draw.
 * SetUp registers globals that point at fixture members, so TearDown has to clear them before
 * those members go.
 */
#include "ParticleGLFixture.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"
#include "render/PShaderInstance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ParticleTest {

using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;
using Vectormath::Aos::Vector3;

int ParticleGL::counter = 0;

void stageContent()
{
    // The flag lives as long as the process, so the files are copied for the first test only.
    static bool staged = false;
    if (staged) {
        return;
    }
    staged = true;
    const std::filesystem::path from(PIMLOX_STAGED_ROOT);
    const std::filesystem::path to(PresentationTest::getCatalogueRootFolder());
    // Without this option copy_file reports an error when the target exists, as it does on a
    // second run.
    const auto options = std::filesystem::copy_options::overwrite_existing;
    for (const auto& entry : std::filesystem::directory_iterator(from / "content/shaders")) {
        std::filesystem::copy_file(entry.path(), to / "content/shaders" / entry.path().filename(), options);
    }
    for (const char* file : {"color-base.png", "color-night.png", "particle.png", "particletriangle.png"}) {
        std::filesystem::copy_file(from / "content/textures" / file, to / "content/textures" / file, options);
    }
}

float* stream(ParticleEmitter& emitter, uint32_t i)
{
    // The pointer goes straight into the stream's own memory, so a test can also write marks
    // through it.
    Ruviv::PRenderDataSource* source = emitter.getSegmentSet()->getRenderDataSource(0);
    return reinterpret_cast<float*>(source->getStream(i)->getData());
}

float parameter(ParticleEmitter& emitter, const char* name, uint32_t component)
{
    Ruviv::PShaderInstance* instance = emitter.getPaletteController()->getInstance();
    const int32_t index = instance->findParameter(name, 0);
    EXPECT_GE(index, 0) << name;
    // A missing name has already failed the expectation; returning early keeps the negative index
    // from becoming a huge unsigned one.
    return index >= 0 ? instance->getValue(static_cast<uint32_t>(index))->data[component] : -1.0f;
}

void ParticleGL::SetUp()
{
    stageContent();
    ASSERT_EQ(Ruviv::PDatabase::createDatabase(("particles" + std::to_string(counter++)).c_str(), nullptr,
                                               layer),
              Ruviv::PE_RESULT_NO_ERROR);
    // The draw order is a global that outlives the test, so TearDown needs the old value.
    savedDrawOrder = DRAW_ORDER_PARTICLES;
    // The test scene has one layer: the particle layer.
    DRAW_ORDER_PARTICLES = 0;
    scene = std::make_unique<Scene>(layer);
    SceneStack::getInstance().pushScene(scene.get());
    setMainRenderDatabase(layer);
    registerPaletteManager(&palettes);
    camera.setZoom(48.0f);
    camera.setPosition(Vector2(0.0f, 30.0f));
    client.camera = &camera;
}
void ParticleGL::TearDown()
{
    registerPaletteManager(nullptr);
    // The stack holds a bare pointer, so the scene is popped before it is destroyed, and its layer
    // is released last.
    SceneStack::getInstance().popScene();
    scene.reset();
    releaseDatabase(layer);
    DRAW_ORDER_PARTICLES = savedDrawOrder;
}

std::unique_ptr<ParticleEmitter> ParticleGL::make(uint32_t count, float x, float y, TableBehavior*& behaviour)
{
    auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 10, 1);
    // World y and engine y have opposite signs: a y of 7 is stored as -7.
    emitter->setPosition(Vector3(x, -y, 8.0f));
    behaviour = new TableBehavior(count);
    emitter->setBehaviour(behaviour);
    return emitter;
}

GLTest::RgbImage ParticleGL::draw()
{
    // The scene is seen through the fixture's camera, as the client frames the program's scene.
    camera.applyToScene(*scene);
    Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
    renderInterface->setClearColour(0.08f, 0.07f, 0.12f, 1.0f);
    const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
    backEnd.beginScene(renderInterface, 3);
    EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight, 0xFFFFFFFFu,
                                           nullptr, nullptr),
              Ruviv::PE_RESULT_NO_ERROR);
    backEnd.endScene(renderInterface);
    return readFrame(renderInterface);
}

} // namespace ParticleTest
