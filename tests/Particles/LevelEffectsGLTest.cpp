#include "ParticleGLFixture.h"

#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"

#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ParticleTest::ParticleGL;

constexpr int kTolerance = 6;
constexpr float kFrame = 1.0f / 60.0f;

class LevelEffectsGL : public ParticleGL
{
protected:
    // The emitters go before the scene's database does.
    void TearDown() override
    {
        manager.clear();
        ParticleGL::TearDown();
    }

    void runFrames(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            manager.update(kFrame);
        }
    }

    void expectPicture(const std::string& golden)
    {
        const std::string verdict = GLTest::compareWithGolden(golden, draw(), kTolerance);
        EXPECT_TRUE(verdict.empty()) << golden << ": " << verdict;
    }

    ParticleManager manager;
    ParticleFactory factory{&manager};
};

TEST_F(LevelEffectsGL, ATikTakSpraysLimeParticlesUpFromItsLine)
{
    seedRandom(20261219);
    // A launch from the line at world y 36, from x −40 to 40, with a force of 300 up the screen.
    (void)factory.createTikTakEffect(0.0f, 36.0f, -40.0f, 40.0f, -300.0f);
    // Framed on the middle of the line and the spray above it.
    camera.setPosition(Vector2(0.0f, 31.0f));
    camera.setZoom(14.0f);
    runFrames(8);
    expectPicture("tiktak_spray_8");
}

TEST_F(LevelEffectsGL, SparksThroughAHorizontalSplitStayOnTheirSide)
{
    // The upright world above world y 30, the mirrored one below.
    level.tileKind = [](float, float y) { return y < 30.0f ? 1 : 0; };
    seedRandom(5);
    // A character passing up through an edge 20 wide at y 29.5: the sparks fly up, fall back under
    // gravity and die where they reach the split.
    (void)factory.createSplitWarp(0.0f, 29.5f, {0.0f, 29.5f, 20.0f, -160.0f, 20.0f, 0.0f, 1.0f}, 1, 4, 1);
    // Framed on the edge and the sparks' flight above it.
    camera.setPosition(Vector2(0.0f, 24.0f));
    camera.setZoom(20.0f);
    runFrames(24);
    expectPicture("split_warp_sparks_24");
}

TEST_F(LevelEffectsGL, TheThreeWarpStripKindsShimmer)
{
    seedRandom(9);
    (void)factory.createNeutralWarpTile(Vector2(-18.0f, 23.0f), Vector2(18.0f, 24.0f), 4, 1, 0);
    (void)factory.createPimWarpTile(Vector2(-18.0f, 29.0f), Vector2(18.0f, 30.0f), 10, 1, 0);
    (void)factory.createLoxWarpTile(Vector2(-18.0f, 35.0f), Vector2(18.0f, 36.0f), 11, 1, 0);
    // The strips span the view.
    camera.setZoom(38.0f);
    runFrames(40);
    expectPicture("warp_strips_40");
}

TEST_F(LevelEffectsGL, AParticleAreaFollowsTheCameraByDepth)
{
    seedRandom(31);
    ParticleAreaData area;
    area.area = Rectanglei(-24, 20, 48, 20);
    area.speedMin = -6.0f;
    area.speedMax = -1.0f;
    area.depthMin = 1.0f;
    area.depthMax = 4.0f;
    area.lifetimeMin = 2.0f;
    area.lifetimeMax = 8.0f;
    area.airFriction = 0.98f;
    area.gravityEffect = -1.0f;
    area.density = 0.3f;
    area.fadeInPercent = 90.0f;
    area.fadeOutPercent = 50.0f;
    area.reappearanceMin = 0.0f;
    area.reappearanceMax = 0.5f;
    area.sizeMin = 3.0f;
    area.sizeMax = 6.0f;
    // Framed on the area's middle, which is wider than the view.
    camera.setZoom(24.0f);
    factory.createRegionParticles(area);
    runFrames(60);
    expectPicture("region_area_camera_0");
    // The camera moves 16 to the right: deep motes follow it by up to half of that.
    camera.setPosition(Vector2(16.0f, 30.0f));
    runFrames(1);
    expectPicture("region_area_camera_16");
}

} // namespace
