#include "ParticleTestSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleManager.h"

#include "Presentation/Camera.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/PaletteListeners.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"

#include "../engine/framework/SceneGLTestSupport.h"
#include "core/PDatabase.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "framework/PRenderBackEnd.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"
#include "render/PShaderInstance.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Every scalar and array allocation of the program is counted, so a test can see whether a stretch of
// frames allocates.
namespace {
std::atomic<uint64_t> allocationCount{0};

void* countedAllocation(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using ParticleTest::FakeClient;
using ParticleTest::FakeLevel;
using ParticleTest::TableBehavior;
using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr int kTolerance = 6;

class SinglePaletteManager : public IPaletteManager
{
public:
    void addListener(IPaletteListener* listener) override { listener->onPaletteChanged("color-base", "color-base", 0); }
    void removeListener(IPaletteListener*) override {}
};

void stageContent()
{
    static bool staged = false;
    if (staged) {
        return;
    }
    staged = true;
    const std::filesystem::path from(PIMLOX_STAGED_ROOT);
    const std::filesystem::path to(PresentationTest::getCatalogueRootFolder());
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
    Ruviv::PRenderDataSource* source = emitter.getSegmentSet()->getRenderDataSource(0);
    return reinterpret_cast<float*>(source->getStream(i)->getData());
}

float parameter(ParticleEmitter& emitter, const char* name, uint32_t component)
{
    Ruviv::PShaderInstance* instance = emitter.getPaletteController()->getInstance();
    const int32_t index = instance->findParameter(name, 0);
    EXPECT_GE(index, 0) << name;
    return index >= 0 ? instance->getValue(static_cast<uint32_t>(index))->data[component] : -1.0f;
}

class ParticleGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override
    {
        stageContent();
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(("particles" + std::to_string(counter++)).c_str(), nullptr,
                                                   layer),
                  Ruviv::PE_RESULT_NO_ERROR);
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
    void TearDown() override
    {
        registerPaletteManager(nullptr);
        SceneStack::getInstance().popScene();
        scene.reset();
        releaseDatabase(layer);
        DRAW_ORDER_PARTICLES = savedDrawOrder;
    }

    // An emitter at the world position with a table behaviour of count particles.
    std::unique_ptr<ParticleEmitter> make(uint32_t count, float x, float y, TableBehavior*& behaviour)
    {
        auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 10, 1);
        emitter->setPosition(Vector3(x, -y, 8.0f));
        behaviour = new TableBehavior(count);
        emitter->setBehaviour(behaviour);
        return emitter;
    }

    GLTest::RgbImage draw()
    {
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

    static int counter;
    uint32_t layer = 0;
    int32_t savedDrawOrder = 0;
    std::unique_ptr<Scene> scene;
    SinglePaletteManager palettes;
    FakeClient client;
    FakeLevel level;
    Camera camera;
};

int ParticleGL::counter = 0;

TEST_F(ParticleGL, AnEmitterBuildsThreePackedStreamsInTheParticleLayer)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(3, 5.0f, 7.0f, behaviour);
    ASSERT_NE(emitter->getNode(), nullptr);
    ASSERT_NE(emitter->getSegmentSet(), nullptr);
    EXPECT_EQ(emitter->getNode()->getParent(), static_cast<Ruviv::PNode*>(scene->getRootNode(0)));
    EXPECT_TRUE(emitter->getNode()->isEnabled());
    EXPECT_EQ(std::string(emitter->getSegmentSet()->getName()).rfind("pointSegmentSet", 0), 0u);
    EXPECT_EQ(std::string(emitter->getNode()->getName()).rfind("particleEmitter", 0), 0u);
    Ruviv::PRenderDataSource* source = emitter->getSegmentSet()->getRenderDataSource(0);
    ASSERT_NE(source, nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(source->getStream(i)->getElementCount(), 12u) << i;
    }
    EXPECT_EQ(emitter->getParticleCount(), 3u);
    EXPECT_FLOAT_EQ(emitter->getPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(emitter->getPosition().y, 7.0f);
    EXPECT_FLOAT_EQ(emitter->getNode()->getLocalMatrix().getTranslation().getY(), -7.0f);
    EXPECT_FLOAT_EQ(emitter->getTranslation().getZ(), 8.0f);
    EXPECT_EQ(behaviour->getEmitter(), emitter.get());
    EXPECT_TRUE(emitter->isAlive());
    behaviour->finished = true;
    EXPECT_FALSE(emitter->isAlive());
}

TEST_F(ParticleGL, ASuspendedEmitterKeepsItsInitialBoundsAndWritesNoStream)
{
    TableBehavior* behaviour = nullptr;
    // Far right of the view (camera at x 0, 48 wide).
    auto emitter = make(4, 500.0f, 0.0f, behaviour);
    behaviour->suspends = true;
    behaviour->initialBounds = Rectanglef(-2.0f, -3.0f, 4.0f, 5.0f);
    std::memset(stream(*emitter, 0), 0x7F, 4 * 4 * 3 * sizeof(float));
    emitter->update(1.0f / 60.0f);
    EXPECT_EQ(behaviour->updates, 0u);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getX(), -2.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getY(), -2.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaximum().getX(), 2.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaximum().getY(), 3.0f);
    EXPECT_FLOAT_EQ(emitter->getNode()->getBoundsMaximum().getY(), 3.0f);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream(*emitter, 0));
    for (size_t i = 0; i < 4 * 4 * 3 * sizeof(float); ++i) {
        ASSERT_EQ(bytes[i], 0x7F) << i;
    }
    // Back in view: the particles move and the quads are written.
    emitter->setPosition(Vector3(0.0f, 0.0f, 0.0f));
    emitter->update(1.0f / 60.0f);
    EXPECT_EQ(behaviour->updates, 1u);
    EXPECT_FLOAT_EQ(stream(*emitter, 0)[0], -1.0f);
}

TEST_F(ParticleGL, QuadsSpanTheParticleSizeAndCarryTheColourRecord)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(2, 0.0f, 0.0f, behaviour);
    behaviour->positions = {Vector4(1.0f, 2.0f, 0.0f, 0.0f), Vector4(-3.0f, 4.0f, 0.0f, 0.0f)};
    behaviour->colours = {Vector4(0.25f, 0.5f, 0.0f, 1.0f), Vector4(0.5f, 1.5f, 20.0f, 0.75f)};
    emitter->update(1.0f / 60.0f);
    const float* positions = stream(*emitter, 0);
    const float* texCoords = stream(*emitter, 1);
    const float* colours = stream(*emitter, 2);
    const float expected[8][3] = {{1, 2, 0},  {1, 2, 0},  {1, 2, 0},  {1, 2, 0},
                                  {-5, 2, 0}, {-1, 2, 0}, {-1, 6, 0}, {-5, 6, 0}};
    const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int v = 0; v < 8; ++v) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(positions[v * 3 + c], expected[v][c]) << "vertex " << v << " component " << c;
        }
        EXPECT_FLOAT_EQ(texCoords[v * 2], st[v % 4][0]) << v;
        EXPECT_FLOAT_EQ(texCoords[v * 2 + 1], st[v % 4][1]) << v;
        const Vector4& colour = behaviour->colours[v / 4];
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(colours[v * 4 + c], colour[c]) << "vertex " << v << " component " << c;
        }
    }
}

TEST_F(ParticleGL, BoundsTakeEveryFourthParticleBesideTheInitialRectangle)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(5, 0.0f, 0.0f, behaviour);
    behaviour->positions = {Vector4(-1, -1, 0, 0), Vector4(100, 100, 5, 0), Vector4(-100, -100, -5, 0),
                            Vector4(100, -100, 0, 0), Vector4(3, 2, 1, 0)};
    emitter->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getX(), -1.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getY(), -1.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getZ(), 0.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaximum().getX(), 3.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaximum().getY(), 2.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaximum().getZ(), 1.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinX(), -1.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaxX(), 3.0f);
}

TEST_F(ParticleGL, OnlyListenersThatStillExistAreToldEachTimeTheyRegistered)
{
    client.liveObjects = {7, 9};
    TableBehavior* behaviour = nullptr;
    auto emitter = make(1, 0.0f, 0.0f, behaviour);
    ParticleEmitter* raw = emitter.get();
    for (int32_t id : {7, 8, 7, 9}) {
        emitter->addListener(id);
    }
    emitter.reset();
    const std::vector<std::pair<int32_t, ParticleEmitter*>> expected = {{7, raw}, {7, raw}, {9, raw}};
    EXPECT_EQ(client.told, expected);
}

TEST_F(ParticleGL, ShaderParametersFollowTheCharactersCameraAndCave)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(1, 0.0f, 0.0f, behaviour);
    Ruviv::PShaderInstance* instance = emitter->getPaletteController()->getInstance();
    ASSERT_EQ(instance->setParameterVector4ByName("pimPosition", Vector4(0.9f, 0.8f, 0.0f, 0.0f), 0),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setParameterFloatByName("pimFluctuation", 0.3f, 0), Ruviv::PE_RESULT_NO_ERROR);
    client.hasPlayer[1] = true;
    client.screen[1] = Vector2(0.25f, 0.75f);
    client.phaseSine[1] = -0.5f;
    level.cave = true;
    emitter->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "pimPosition", 0), 0.9f) << "an empty slot keeps its values";
    EXPECT_FLOAT_EQ(parameter(*emitter, "pimPosition", 1), 0.8f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "pimFluctuation", 0), 0.3f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "loxPosition", 0), 0.25f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "loxPosition", 1), 0.75f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "loxFluctuation", 0), -0.5f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "zoom", 0), 48.0f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "caveEnabled", 0), 1.0f);
    level.cave = false;
    emitter->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "caveEnabled", 0), 0.0f);
}

TEST_F(ParticleGL, OnlyTheHorizontalExtentAgainstTheViewDecidesOnScreen)
{
    // The camera at x 0 sees -24 to 24.
    const struct
    {
        float x;
        float boundsLeft;
        float boundsWidth;
        bool onScreen;
    } cases[] = {
        {-24.5f, -1.0f, 2.0f, true}, // straddles the left edge
        {24.5f, -1.0f, 2.0f, true},  // and the right one
        {-26.0f, -1.0f, 2.0f, false},
        {26.0f, -1.0f, 2.0f, false},
        {0.0f, 0.0f, 0.0f, true},
        {-30.0f, 0.0f, 10.0f, true}, // the box reaches in
    };
    for (const auto& c : cases) {
        TableBehavior* behaviour = nullptr;
        auto emitter = make(1, c.x, 500.0f, behaviour);
        behaviour->initialBounds = Rectanglef(c.boundsLeft, 0.0f, c.boundsWidth, 1.0f);
        behaviour->suspends = true;
        emitter->update(1.0f / 60.0f);
        EXPECT_EQ(behaviour->isOnScreen(), c.onScreen) << c.x;
        EXPECT_EQ(behaviour->isSuspended(), !c.onScreen) << c.x;
    }
}

class ParticleManagerGL : public ParticleGL
{
protected:
    // An emitter held by the manager whose deletion the client hears of under the runtime id.
    TableBehavior* addTold(ParticleManager& manager, int32_t id, float x, float y)
    {
        TableBehavior* behaviour = nullptr;
        ParticleEmitter* emitter = make(1, x, y, behaviour).release();
        client.liveObjects.insert(id);
        emitter->addListener(id);
        manager.add(emitter);
        return behaviour;
    }
    std::vector<int32_t> toldIds() const
    {
        std::vector<int32_t> ids;
        for (const auto& entry : client.told) {
            ids.push_back(entry.first);
        }
        return ids;
    }
};

TEST_F(ParticleManagerGL, FinishedEmittersGoAfterTheirUpdateAndTheRestStay)
{
    ParticleManager manager;
    TableBehavior* done = addTold(manager, 1, 0, 0);
    TableBehavior* running = addTold(manager, 2, 0, 0);
    done->finished = true;
    manager.update(1.0f / 60.0f);
    EXPECT_EQ(toldIds(), std::vector<int32_t>{1});
    EXPECT_EQ(running->updates, 1u);
    ASSERT_EQ(manager.getEmitters().size(), 1u);
    running->finished = true;
    manager.update(1.0f / 60.0f);
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(manager.getEmitters().empty());
}

TEST_F(ParticleManagerGL, DisabledParticlesAreDeletedUnupdatedAndTheirListenersTold)
{
    const bool disable = DEBUGGING_DISABLE_PARTICLES;
    const bool allOff = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    ParticleManager manager;
    TableBehavior* first = addTold(manager, 1, 0, 0);
    TableBehavior* second = addTold(manager, 2, 0, 0);
    (void)first;
    (void)second;
    DEBUGGING_DISABLE_PARTICLES = true;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
    manager.update(1.0f / 60.0f);
    EXPECT_EQ(manager.getEmitters().size(), 2u) << "debug settings off: the switch is ignored";
    EXPECT_EQ(first->updates, 1u);
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    manager.update(1.0f / 60.0f);
    EXPECT_TRUE(manager.getEmitters().empty());
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{1, 2}));
    DEBUGGING_DISABLE_PARTICLES = disable;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = allOff;
}

TEST_F(ParticleManagerGL, TheBorderSweepKeepsFiftyCellsAroundTheLevelAndSurvivors)
{
    // The level's cells: columns 0 to 99, rows 0 to 39.
    ParticleManager manager;
    addTold(manager, 1, -50.0f, 10.0f);  // the first column minus the border: stays
    addTold(manager, 2, -50.5f, 10.0f);  // one further: goes
    addTold(manager, 3, 149.5f, 10.0f);  // the last column plus the border, less one: stays
    addTold(manager, 4, 150.0f, 10.0f);  // goes
    addTold(manager, 5, 10.0f, -51.0f);  // above: goes
    addTold(manager, 6, 10.0f, 89.9f);   // below, inside: stays
    addTold(manager, 7, 5000.0f, 5000.0f)->survives = true;
    manager.removeEmittersOutsideLevel();
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{2, 4, 5}));
    EXPECT_EQ(manager.getEmitters().size(), 4u);
    manager.clear();
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{2, 4, 5, 1, 3, 6, 7}));
    EXPECT_TRUE(manager.getEmitters().empty());
}

TEST_F(ParticleManagerGL, AnEmitterAddedTwiceIsDeletedOnceAndAStrangerIsLeftAlone)
{
    ParticleManager manager;
    TableBehavior* behaviour = nullptr;
    ParticleEmitter* twice = make(1, 0, 0, behaviour).release();
    client.liveObjects = {1, 2};
    twice->addListener(1);
    manager.add(twice);
    manager.add(twice);
    manager.remove(twice);
    EXPECT_EQ(toldIds(), std::vector<int32_t>{1});
    EXPECT_TRUE(manager.getEmitters().empty());

    auto stranger = make(1, 0, 0, behaviour);
    stranger->addListener(2);
    manager.remove(stranger.get());
    manager.remove(nullptr);
    EXPECT_EQ(toldIds(), std::vector<int32_t>{1}) << "not held, not deleted";
    stranger.reset();
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{1, 2}));

    // Twice finished in one frame: removed and deleted once.
    ParticleEmitter* again = make(1, 0, 0, behaviour).release();
    behaviour->finished = true;
    client.liveObjects.insert(3);
    again->addListener(3);
    manager.add(again);
    manager.add(again);
    manager.update(1.0f / 60.0f);
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ParticleManagerGL, SteadyFramesOfTwentyEmittersAllocateNothing)
{
    ParticleManager manager;
    client.hasPlayer[0] = client.hasPlayer[1] = true;
    level.recording = false;
    level.solid = {{5, -12}, {9, -8}};
    for (int i = 0; i < 20; ++i) {
        TableBehavior* behaviour = nullptr;
        ParticleEmitter* emitter = make(64, static_cast<float>(i), 10.0f, behaviour).release();
        behaviour->moving = true;
        behaviour->setPhysics(60.0f, 0.98f);
        manager.add(emitter);
    }
    for (int frame = 0; frame < 10; ++frame) {
        manager.removeEmittersOutsideLevel();
        manager.update(1.0f / 60.0f);
    }
    const uint64_t before = allocationCount.load();
    for (int frame = 0; frame < 600; ++frame) {
        manager.removeEmittersOutsideLevel();
        manager.update(1.0f / 60.0f);
    }
    const uint64_t allocations = allocationCount.load() - before;
    std::printf("allocations over 600 frames of 20 emitters: %llu\n", static_cast<unsigned long long>(allocations));
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(manager.getEmitters().size(), 20u);
}

TEST_F(ParticleGL, PaletteColouredQuadsGlowNearTheCharactersAndDarkenInTheCave)
{
    // 64 particles on an 8 x 8 grid in the middle of the view, sizes growing along the rows, alphas
    // along the columns, every other one turned; Pim left of the middle, Lox right of it.
    TableBehavior* behaviour = nullptr;
    auto emitter = make(64, 0.0f, 30.0f, behaviour);
    for (uint32_t i = 0; i < 64; ++i) {
        const float column = static_cast<float>(i % 8);
        const float row = static_cast<float>(i / 8);
        behaviour->positions[i] = Vector4(-38.5f + 11.0f * column, -38.5f + 11.0f * row, 0.0f, 0.0f);
        behaviour->colours[i] = Vector4(i % 2 == 0 ? 0.0f : 0.125f, 1.0f, 20.0f + 3.5f * row, 0.3f + 0.1f * column);
    }
    client.hasPlayer[0] = client.hasPlayer[1] = true;
    client.screen[0] = Vector2(0.3f, 0.5f);
    client.screen[1] = Vector2(0.7f, 0.5f);
    client.phaseSine[0] = 1.0f;
    client.phaseSine[1] = -1.0f;
    emitter->update(1.0f / 60.0f);
    std::string verdict = GLTest::compareWithGolden("particles_glow", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    level.cave = true;
    emitter->update(1.0f / 60.0f);
    verdict = GLTest::compareWithGolden("particles_glow_cave", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

} // namespace
