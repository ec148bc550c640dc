/*
 * Runs emitters and their manager against real GL objects and checks what they leave behind:
 * vertex streams, bounds, shader parameters, deletion notices and rendered pictures. Tests set
 * rows in a table behaviour and fields in the fake client and level, call update, and compare.
 * Nothing reaches the streams or parameters until that update, so inputs are set before it.
 * Deletions are observed through the client's told list, which records runtime ids in the order
 * their emitters are destroyed.
 */
#include "ParticleGLFixture.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleManager.h"

#include "Presentation/Camera.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/Scene.h"

#include "Foundation/Constants.h"

#include "render/PRenderDataSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"
#include "render/PShaderInstance.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ParticleTest::ParticleGL;
using ParticleTest::parameter;
using ParticleTest::stream;
using ParticleTest::TableBehavior;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The difference the golden picture comparisons accept.
constexpr int kTolerance = 6;


TEST_F(ParticleGL, AnEmitterBuildsThreePackedStreamsInTheParticleLayer)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(3, 5.0f, 7.0f, behaviour);
    // These pointers are dereferenced below, so a null has to end the test here.
    ASSERT_NE(emitter->getNode(), nullptr);
    ASSERT_NE(emitter->getSegmentSet(), nullptr);
    EXPECT_EQ(emitter->getNode()->getParent(), static_cast<Ruviv::PNode*>(scene->getRootNode(0)));
    EXPECT_TRUE(emitter->getNode()->isEnabled());
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test
    // that allows any suffix after the name.
    EXPECT_EQ(std::string(emitter->getSegmentSet()->getName()).rfind("pointSegmentSet", 0), 0u);
    EXPECT_EQ(std::string(emitter->getNode()->getName()).rfind("particleEmitter", 0), 0u);
    Ruviv::PRenderDataSource* source = emitter->getSegmentSet()->getRenderDataSource(0);
    ASSERT_NE(source, nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        // Three particles with four corners each give 12 elements, and all three streams count per
        // vertex.
        EXPECT_EQ(source->getStream(i)->getElementCount(), 12u) << i;
    }
    EXPECT_EQ(emitter->getParticleCount(), 3u);
    EXPECT_FLOAT_EQ(emitter->getPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(emitter->getPosition().y, 7.0f);
    // The node keeps the engine's downward-negated y of -7, while getPosition above gives the
    // world's 7 back.
    EXPECT_FLOAT_EQ(emitter->getNode()->getLocalMatrix().getTranslation().getY(), -7.0f);
    EXPECT_FLOAT_EQ(emitter->getTranslation().getZ(), 8.0f);
    EXPECT_EQ(behaviour->getEmitter(), emitter.get());
    EXPECT_TRUE(emitter->isAlive());
    // isAlive follows the behaviour at once; no update is needed in between.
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
    // Fills all the positions, 4 particles x 4 corners x 3 floats, with a byte pattern, so that a
    // write by the update shows in the check below.
    std::memset(stream(*emitter, 0), 0x7F, 4 * 4 * 3 * sizeof(float));
    emitter->update(1.0f / 60.0f);
    // Neither the particles nor the quads may be touched while the emitter is suspended out of
    // view.
    EXPECT_EQ(behaviour->updates, 0u);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getX(), -2.0f);
    // The rectangle starts at y -3 and is 5 high, so it spans -3 to 2 in world terms. Negating y
    // for the engine swaps the ends: the minimum becomes -2 and the maximum 3.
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
    // The default row places particle 0 at the origin with size 10. Half a quad's side is a tenth
    // of the size, so the left corner is at -1.
    EXPECT_FLOAT_EQ(stream(*emitter, 0)[0], -1.0f);
}

TEST_F(ParticleGL, QuadsSpanTheParticleSizeAndCarryTheColourRecord)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(2, 0.0f, 0.0f, behaviour);
    // The colour record's third component is the size. The first particle has size 0, so its four
    // corners coincide at (1, 2). The second has size 20 and half a side of 2, so around (-3, 4)
    // it spans x -5 to -1 and y 2 to 6.
    behaviour->positions = {Vector4(1.0f, 2.0f, 0.0f, 0.0f), Vector4(-3.0f, 4.0f, 0.0f, 0.0f)};
    // The 1.5 lies above 1 on purpose of the comparison below: the record must arrive in the
    // stream unclamped.
    behaviour->colours = {Vector4(0.25f, 0.5f, 0.0f, 1.0f), Vector4(0.5f, 1.5f, 20.0f, 0.75f)};
    emitter->update(1.0f / 60.0f);
    const float* positions = stream(*emitter, 0);
    const float* texCoords = stream(*emitter, 1);
    const float* colours = stream(*emitter, 2);
    const float expected[8][3] = {{1, 2, 0},  {1, 2, 0},  {1, 2, 0},  {1, 2, 0},
                                  {-5, 2, 0}, {-1, 2, 0}, {-1, 6, 0}, {-5, 6, 0}};
    // Corners run from low x, low y through high x to high x, high y and back to low x. The second
    // texture coordinate runs against y, so the low corners have 1.
    const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int v = 0; v < 8; ++v) {
        // The streams are tightly packed with 3, 2 and 4 floats per vertex. v / 4 is the particle
        // and v % 4 its corner, so vertex 6 is the third corner of the second particle.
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

// A particle whose alpha is not above 0 shows nothing: its quad has no area, every corner at its
// centre, so the rasteriser shades no pixel of it, while a visible one beside it keeps its size. A
// pool of waiting particles stacked at one place (a trail's) otherwise covers the same few tiles of
// the screen hundreds of times a frame.
TEST_F(ParticleGL, QuadsOfParticlesThatShowNothingHaveNoArea)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(4, 0.0f, 0.0f, behaviour);
    behaviour->positions = {Vector4(1.0f, 2.0f, 0.0f, 0.0f), Vector4(-3.0f, 4.0f, 0.0f, 0.0f),
                            Vector4(5.0f, -6.0f, 0.0f, 0.0f), Vector4(7.0f, 8.0f, 0.0f, 0.0f)};
    // Covers zero, just above zero, negative and full alpha. With size 20 throughout, the sides
    // must be 0, 4, 0 and 4.
    const float alphas[4] = {0.0f, 0.01f, -0.5f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        behaviour->colours[i] = Vector4(0.25f, 0.5f, 20.0f, alphas[i]);
    }
    emitter->update(1.0f / 60.0f);
    const float* positions = stream(*emitter, 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "alpha " << alphas[i]);
        // A particle takes 12 floats, 4 corners of 3. Taking the extremes over the corners keeps
        // the check independent of their order.
        float left = positions[i * 12], right = left, bottom = positions[i * 12 + 1], top = bottom;
        for (int v = 1; v < 4; ++v) {
            left = std::min(left, positions[i * 12 + v * 3]);
            right = std::max(right, positions[i * 12 + v * 3]);
            bottom = std::min(bottom, positions[i * 12 + v * 3 + 1]);
            top = std::max(top, positions[i * 12 + v * 3 + 1]);
        }
        const float side = alphas[i] > 0.0f ? 4.0f : 0.0f;
        EXPECT_FLOAT_EQ(right - left, side);
        EXPECT_FLOAT_EQ(top - bottom, side);
        // The midpoint must hold for the collapsed quads too: they shrink onto the particle's own
        // centre, not onto the origin.
        EXPECT_FLOAT_EQ((left + right) / 2.0f, behaviour->positions[i].getX());
        EXPECT_FLOAT_EQ((bottom + top) / 2.0f, behaviour->positions[i].getY());
    }
}

// An emitter made after the frame's particle update (a trail) is drawn once before it first moves:
// its particles must still show, as those of an emitter updated before its first picture do.
TEST_F(ParticleGL, AnEmitterDrawnBeforeItsFirstUpdateShowsItsParticlesOnceTheyMove)
{
    // Each call makes its own emitter, which is destroyed on return, so the second picture does
    // not contain the particles of the first.
    const auto picture = [this](bool drawnFirst) {
        TableBehavior* behaviour = nullptr;
        auto emitter = make(3, 0.0f, 0.0f, behaviour);
        // Engine y is negated world y, so -30 puts the particles level with the camera at world y
        // 30. The x values lie well within its view of -24 to 24.
        behaviour->positions = {Vector4(-10.0f, -30.0f, 0.0f, 0.0f), Vector4(0.0f, -30.0f, 0.0f, 0.0f),
                                Vector4(10.0f, -30.0f, 0.0f, 0.0f)};
        behaviour->colours.assign(3, Vector4(0.0f, 0.0f, 30.0f, 1.0f));
        if (drawnFirst) {
            (void)draw();
        }
        emitter->update(1.0f / 60.0f);
        return draw();
    };
    const GLTest::RgbImage updatedFirst = picture(false);
    const GLTest::RgbImage drawnFirst = picture(true);
    // The clear colour's red is 20: a shown particle is far redder.
    size_t lit = 0;
    // Pixels are three bytes each, so stepping by 3 looks at the red byte alone.
    for (size_t at = 0; at < drawnFirst.pixels.size(); at += 3) {
        lit += drawnFirst.pixels[at] > 60 ? 1 : 0;
    }
    // Two empty pictures would also be equal, so the comparison below counts only together with
    // this check.
    EXPECT_GT(lit, 0u);
    EXPECT_TRUE(drawnFirst.pixels == updatedFirst.pixels);
}

TEST_F(ParticleGL, BoundsTakeEveryFourthParticleBesideTheInitialRectangle)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(5, 0.0f, 0.0f, behaviour);
    // Only particles 0 and 4 may enter the bounds. The three between them sit at plus or minus
    // 100, so including one of them would be plain to see.
    behaviour->positions = {Vector4(-1, -1, 0, 0), Vector4(100, 100, 5, 0), Vector4(-100, -100, -5, 0),
                            Vector4(100, -100, 0, 0), Vector4(3, 2, 1, 0)};
    emitter->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getX(), -1.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getY(), -1.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMinimum().getZ(), 0.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaximum().getX(), 3.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaximum().getY(), 2.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaximum().getZ(), 1.0f);
    // The emitter stands at x 0, so its horizontal bounds in the world equal the local ones.
    EXPECT_FLOAT_EQ(emitter->getBoundsMinX(), -1.0f);
    EXPECT_FLOAT_EQ(emitter->getBoundsMaxX(), 3.0f);
}

TEST_F(ParticleGL, OnlyListenersThatStillExistAreToldEachTimeTheyRegistered)
{
    // Id 8 is registered below but is not in this set, so the fake client drops its notice.
    client.liveObjects = {7, 9};
    TableBehavior* behaviour = nullptr;
    auto emitter = make(1, 0.0f, 0.0f, behaviour);
    // Kept as an address to compare with; it is not dereferenced once the emitter is gone.
    ParticleEmitter* raw = emitter.get();
    for (int32_t id : {7, 8, 7, 9}) {
        emitter->addListener(id);
    }
    emitter.reset();
    // Id 7 registered twice and is told twice, and the notices come in the order of registration.
    const std::vector<std::pair<int32_t, ParticleEmitter*>> expected = {{7, raw}, {7, raw}, {9, raw}};
    EXPECT_EQ(client.told, expected);
}

TEST_F(ParticleGL, ShaderParametersFollowTheCharactersCameraAndCave)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(1, 0.0f, 0.0f, behaviour);
    Ruviv::PShaderInstance* instance = emitter->getPaletteController()->getInstance();
    // Marks the first character's parameters with values that the update would not produce, so
    // that leaving them alone can be told from rewriting them.
    ASSERT_EQ(instance->setParameterVector4ByName("pimPosition", Vector4(0.9f, 0.8f, 0.0f, 0.0f), 0),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setParameterFloatByName("pimFluctuation", 0.3f, 0), Ruviv::PE_RESULT_NO_ERROR);
    // Only slot 1 is filled. It feeds the lox parameters, while slot 0 feeds the pim ones.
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
    // The second update shows that the flag is written in both directions and does not stay set
    // once the level is no longer a cave.
    level.cave = false;
    emitter->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "caveEnabled", 0), 0.0f);
}

// Before a character fills its slot its glow stands far out of view, not at the screen's corner.
TEST_F(ParticleGL, ACharacterNotSeenYetGlowsOutOfView)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(1, 0.0f, 0.0f, behaviour);
    emitter->update(1.0f / 60.0f);
    // Both slots are still empty here, so these are the values the parameters start with.
    for (const char* name : {"pimPosition", "loxPosition"}) {
        EXPECT_FLOAT_EQ(parameter(*emitter, name, 0), 1000.0f) << name;
        EXPECT_FLOAT_EQ(parameter(*emitter, name, 1), 1000.0f) << name;
    }
    client.hasPlayer[0] = true;
    // The corner (0, 0) is a valid place for a character, so a filled slot must pass it on and not
    // treat it as unset.
    client.screen[0] = Vector2(0.0f, 0.0f);
    emitter->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "pimPosition", 0), 0.0f);
    EXPECT_FLOAT_EQ(parameter(*emitter, "loxPosition", 0), 1000.0f);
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
    // The box is the emitter's x plus its bounds. For x -24.5 that gives -25.5 to -23.5, which
    // crosses the edge at -24. For x -26 it gives -27 to -25, which stays outside. For x -30 with
    // a width of 10 it reaches -20.
    for (const auto& c : cases) {
        TableBehavior* behaviour = nullptr;
        // World y 500 is far above or below the camera at 30, so a vertical test would make every
        // case fail to be on screen.
        auto emitter = make(1, c.x, 500.0f, behaviour);
        behaviour->initialBounds = Rectanglef(c.boundsLeft, 0.0f, c.boundsWidth, 1.0f);
        behaviour->suspends = true;
        // Applies the initial rectangle set above to the emitter's bounds, so it comes before the
        // question of being on screen.
        emitter->update(1.0f / 60.0f);
        EXPECT_EQ(behaviour->isOnScreen(), c.onScreen) << c.x;
        // With suspends set, the emitter must be suspended exactly when it is out of view.
        EXPECT_EQ(behaviour->isSuspended(), !c.onScreen) << c.x;
    }
}

// Makes deletions by a ParticleManager observable: each emitter gets a runtime id, and the
// client's told list then shows which emitters were destroyed and in what order.
class ParticleManagerGL : public ParticleGL
{
protected:
    // An emitter held by the manager whose deletion the client hears of under the runtime id.
    TableBehavior* addTold(ParticleManager& manager, int32_t id, float x, float y)
    {
        TableBehavior* behaviour = nullptr;
        // Ownership passes to the manager through add, so the unique_ptr has to let go. The
        // returned behaviour is for use only while that emitter exists.
        ParticleEmitter* emitter = make(1, x, y, behaviour).release();
        // The client ignores ids that are not in this set, so without the insert a deletion would
        // leave no trace.
        client.liveObjects.insert(id);
        emitter->addListener(id);
        manager.add(emitter);
        return behaviour;
    }
    // The list is never reset within a test, so later expectations repeat the ids of earlier
    // deletions.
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
    // One finished and one running emitter go through the same update, so removing the first must
    // not make the manager skip the second.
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
    // Both switches are globals shared with other tests. The checks below are all EXPECT, which
    // carry on after a failure, so the restoring lines at the end are reached.
    const bool disable = DEBUGGING_DISABLE_PARTICLES;
    const bool allOff = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    ParticleManager manager;
    TableBehavior* first = addTold(manager, 1, 0, 0);
    TableBehavior* second = addTold(manager, 2, 0, 0);
    (void)first;
    (void)second;
    DEBUGGING_DISABLE_PARTICLES = true;
    // This switch overrides the one above: with both set, the emitters are updated as usual.
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
    manager.update(1.0f / 60.0f);
    EXPECT_EQ(manager.getEmitters().size(), 2u) << "debug settings off: the switch is ignored";
    EXPECT_EQ(first->updates, 1u);
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    manager.update(1.0f / 60.0f);
    // With debug settings in force the same call empties the manager, and the listeners hear of it
    // in the order of adding.
    EXPECT_TRUE(manager.getEmitters().empty());
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{1, 2}));
    DEBUGGING_DISABLE_PARTICLES = disable;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = allOff;
}

TEST_F(ParticleManagerGL, TheBorderSweepKeepsFiftyCellsAroundTheLevelAndSurvivors)
{
    // The level's cells: columns 0 to 99, rows 0 to 39.
    ParticleManager manager;
    // Positions are rounded down to cells and the border is 50, so columns -50 to 149 and rows -50
    // to 89 stay. For example, -50.5 falls in column -51 and goes, while 149.5 falls in column 149
    // and stays.
    addTold(manager, 1, -50.0f, 10.0f);  // the first column minus the border: stays
    addTold(manager, 2, -50.5f, 10.0f);  // one further: goes
    addTold(manager, 3, 149.5f, 10.0f);  // the last column plus the border, less one: stays
    addTold(manager, 4, 150.0f, 10.0f);  // goes
    addTold(manager, 5, 10.0f, -51.0f);  // above: goes
    addTold(manager, 6, 10.0f, 89.9f);   // below, inside: stays
    // Far outside in both directions, so only the survives flag can keep it through the sweep.
    addTold(manager, 7, 5000.0f, 5000.0f)->survives = true;
    manager.removeEmittersOutsideLevel();
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{2, 4, 5}));
    EXPECT_EQ(manager.getEmitters().size(), 4u);
    manager.clear();
    // clear makes no exception for survivors: 7 goes as well. The ids left by the sweep follow in
    // the order in which they were added.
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
    // Adding the same pointer twice must not lead to two deletions; a second one would append
    // another 1 to the told list.
    manager.add(twice);
    manager.add(twice);
    manager.remove(twice);
    EXPECT_EQ(toldIds(), std::vector<int32_t>{1});
    EXPECT_TRUE(manager.getEmitters().empty());

    auto stranger = make(1, 0, 0, behaviour);
    stranger->addListener(2);
    // The unique_ptr still owns this emitter, so the manager must not delete what it does not
    // hold. A null pointer is accepted and ignored in the same way.
    manager.remove(stranger.get());
    manager.remove(nullptr);
    EXPECT_EQ(toldIds(), std::vector<int32_t>{1}) << "not held, not deleted";
    stranger.reset();
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{1, 2}));

    // Twice finished in one frame: removed and deleted once.
    ParticleEmitter* again = make(1, 0, 0, behaviour).release();
    // Finished before the first update, so the manager meets the doubly added emitter in its own
    // removal pass and not through remove.
    behaviour->finished = true;
    client.liveObjects.insert(3);
    again->addListener(3);
    manager.add(again);
    manager.add(again);
    manager.update(1.0f / 60.0f);
    EXPECT_EQ(toldIds(), (std::vector<int32_t>{1, 2, 3}));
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
        // Columns and rows run from -38.5 to 38.5 in steps of 11, centred on the emitter, which
        // stands where the camera looks.
        behaviour->positions[i] = Vector4(-38.5f + 11.0f * column, -38.5f + 11.0f * row, 0.0f, 0.0f);
        // Sizes go from 20 in the first row to 44.5 in the last, alphas from 0.3 to 1.0 across the
        // columns. The largest unturned quad reaches 38.5 + 4.45 = 42.95 from the centre.
        behaviour->colours[i] = Vector4(i % 2 == 0 ? 0.0f : 0.125f, 0.0f, 20.0f + 3.5f * row, 0.3f + 0.1f * column);
    }
    client.hasPlayer[0] = client.hasPlayer[1] = true;
    client.screen[0] = Vector2(0.3f, 0.5f);
    client.screen[1] = Vector2(0.7f, 0.5f);
    client.phaseSine[0] = 1.0f;
    client.phaseSine[1] = -1.0f;
    // The whole grid in view.
    camera.setZoom(90.0f);
    // The update copies the camera's zoom into a shader parameter, so it has to follow setZoom. At
    // 90 the view reaches 45 to either side.
    emitter->update(1.0f / 60.0f);
    // An empty verdict means that the picture matches; otherwise it holds the text to report.
    std::string verdict = GLTest::compareWithGolden("particles_glow", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    // Only the cave flag is changed between the two pictures, so the second one shows its effect
    // on the same grid.
    level.cave = true;
    emitter->update(1.0f / 60.0f);
    verdict = GLTest::compareWithGolden("particles_glow_cave", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

// The picture is the fixture camera's view: a particle drawn at half the zoom covers about four
// times the pixels, and moving the camera to the right moves it to the left in the picture.
TEST_F(ParticleGL, TheFixtureCameraFramesThePicture)
{
    TableBehavior* behaviour = nullptr;
    auto emitter = make(1, 0.0f, 30.0f, behaviour);
    // The particle sits on the emitter at (0, 30), the same point the camera looks at, so zooming
    // does not shift it in the picture.
    behaviour->positions[0] = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    behaviour->colours[0] = Vector4(0.0f, 0.0f, 8.0f, 1.0f);
    emitter->update(1.0f / 60.0f);
    struct Lit
    {
        size_t count = 0;
        double meanX = 0.0;
    };
    const auto lit = [](const GLTest::RgbImage& image) {
        Lit result;
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 3];
                // The three channels must sum to more than 180. The clear colour sums to about 20
                // + 18 + 31 = 69, so the background is not counted.
                if (p[0] + p[1] + p[2] > 3 * 60) {
                    ++result.count;
                    result.meanX += x;
                }
            }
        }
        // Avoids dividing by zero when nothing is lit; -1 lies outside the range of pixel columns.
        result.meanX = result.count > 0 ? result.meanX / double(result.count) : -1.0;
        return result;
    };
    const Lit wide = lit(draw());
    // The emitter is not updated again. draw applies the camera to the scene on each call, so the
    // new framing alone changes the picture.
    camera.setZoom(24.0f);
    const Lit close = lit(draw());
    camera.setPosition(Vector2(6.0f, 30.0f));
    const Lit moved = lit(draw());
    // Ends the test on an empty picture, where the ratios below would have nothing to compare
    // with.
    ASSERT_GT(wide.count, 0u);
    // Going from 48 to 24 units across doubles both sides of the quad, hence four times the
    // pixels. The range of 3 to 5 leaves room for soft edges and partly covered pixels.
    EXPECT_GT(double(close.count), 3.0 * double(wide.count));
    EXPECT_LT(double(close.count), 5.0 * double(wide.count));
    // 6 of the 24 units across: a quarter of the picture's width.
    EXPECT_NEAR(close.meanX - moved.meanX, 0.25 * PresentationTest::kFrameWidth, 3.0);
}

} // namespace
