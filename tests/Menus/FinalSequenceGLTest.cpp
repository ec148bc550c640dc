#include "Menus/CreditLine.h"
#include "Menus/CreditScroller.h"
#include "Menus/FinalCreditsMenu.h"
#include "Menus/FinalDude.h"
#include "Menus/FinalSequenceDirector.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/ScreenFader.h"

#include "Client/Client.h"
#include "Client/Model.h"
#include "Client/PaletteManager.h"

#include "Server/ServerObject.h"

#include "Networking/ObjectEventPackets.h"
#include "Networking/StatePacket.h"

#include "Application/InputManager.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Presentation/AnimationController.h"
#include "Presentation/AnimationData.h"
#include "Presentation/Camera.h"
#include "Presentation/LevelServices.h"
#include "Presentation/NodeDeconstructor.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Foundation/Timer.h"

#include "core/PDatabase.h"

#include "MenuGLFixture.h"
#include "RegionLevel.h"

#include "../Application/GameStateDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kFrame = 0.05f;

using MenusTest::Region;

// A server object of a type, with no state of its own to send.
class PartyGuest final : public ServerObject
{
public:
    PartyGuest(int32_t type, int32_t runtimeId) : ServerObject(nullptr, type, nullptr, runtimeId) {}
    std::unique_ptr<StatePacket> makeStatePacket() override { return nullptr; }
};

// The server's objects as the test lays them out, and the messages queued on it (owned).
class PartyServer final : public ServerServices
{
public:
    void startUp() override {}
    std::vector<ServerObject*> getObjects() override
    {
        std::vector<ServerObject*> all;
        for (const auto& object : objects) {
            all.push_back(object.get());
        }
        return all;
    }
    void queueMessage(NetworkMessage* message) override { queued.emplace_back(message); }

    std::vector<std::unique_ptr<ServerObject>> objects;
    std::vector<std::unique_ptr<NetworkMessage>> queued;
};

// A region of the level's full height between two columns.
Rectanglei columns(int32_t left, int32_t right)
{
    return Rectanglei(left, 0, right - left, 28);
}

// The party zone at the level's left, a region whose centre lies beyond the zoomed-out view and one
// further on: 200 units of view reach from 100 left of the camera to 100 right of it.
std::vector<Region> tourRegions()
{
    return {{"partyzone", columns(0, 24)}, {"zone2", columns(120, 144)}, {"zone3", columns(340, 364)}};
}

// The end sequence over a client world (its camera and palettes) in a level of regions, on a machine
// that decides the game, the menu state registered beside the game state that is current. Every
// frame runs as the program's does: the popups and the director, then the game's timers.
class FinalSequenceGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        static std::vector<uint32_t> layers;
        if (layers.empty()) {
            for (int32_t i = 0; i < DRAW_ORDER_COUNT; ++i) {
                uint32_t id = 0;
                const std::string name = "finalSequence" + std::to_string(i);
                ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id),
                          Ruviv::PE_RESULT_NO_ERROR);
                layers.push_back(id);
            }
        }
        Client::getInstance().init(layers, 1, nullptr);
        ASSERT_EQ(level.load(tourRegions(), 500, 28), "");
        setLevelServices(&level);
        setServerServices(&server);
        setNetworkServices(&network);
        enterState(kGameStateId);
        seedRandom(7);
    }

    void TearDown() override
    {
        if (director != nullptr) {
            leaveStack();
        }
        director.reset();
        InputManager::getInstance().releaseControl();
        setNetworkServices(nullptr);
        setServerServices(nullptr);
        setLevelServices(nullptr);
        level.level.reset();
        Client::getInstance().shutdown();
        // The figures' nodes go now, before the engine releases the links of what is left.
        while (NodeDeconstructor::getInstance().getQueuedCount() > 0) {
            NodeDeconstructor::getInstance().update();
        }
        MenuGL::TearDown();
    }

    // The director reset and its popups off the stack, so it can go.
    void leaveStack()
    {
        director->reset();
        StateManager& states = StateManager::getInstance();
        for (int i = 0; i < 200; ++i) {
            if (!states.isPopupShown(&director->getFader()) &&
                !states.isPopupShown(&director->getCredits())) {
                return;
            }
            states.update(kFrame);
        }
        FAIL() << "the director's popups stay on the stack";
    }

    // The director with the shipped themes, or with the themes given; one made before leaves first.
    void makeDirector() { makeDirector({"party1", "party2", "party3"}); }
    void makeDirector(const std::vector<std::string>& themes)
    {
        if (director != nullptr) {
            leaveStack();
        }
        director = std::make_unique<FinalSequenceDirector>();
        for (const std::string& theme : themes) {
            MenuXmlAttributes attributes;
            attributes.name = theme;
            director->onTheme(attributes);
        }
    }

    void frame()
    {
        StateManager::getInstance().update(kFrame);
        director->update(kFrame);
        TimerManager::getInstance().update(kFrame);
        elapsed += kFrame;
    }

    // Runs frames until the director is in the state; false when it is not within the seconds.
    bool runUntil(int32_t state, float seconds)
    {
        for (float t = 0.0f; t < seconds; t += kFrame) {
            if (director->getState() == state) {
                return true;
            }
            frame();
        }
        return director->getState() == state;
    }

    // The seconds from now at which the director first enters each state, up to the limit.
    std::map<int32_t, float> stateTimes(float limit)
    {
        std::map<int32_t, float> times;
        const float from = elapsed;
        for (float t = 0.0f; t < limit; t += kFrame) {
            frame();
            times.emplace(director->getState(), elapsed - from);
        }
        return times;
    }

    Camera& camera() const { return *Client::getInstance().getCamera(); }
    PaletteManager& palettes() const { return *Client::getInstance().getPaletteManager(); }

    MenusTest::RegionLevel level;
    PartyServer server;
    GameStateTest::Calls calls;
    GameStateTest::FakeNetwork network{calls};
    std::unique_ptr<FinalSequenceDirector> director;
    float elapsed = 0.0f;
};

// The shipped layout names the three party palettes, in their order.
TEST_F(FinalSequenceGL, TheShippedLayoutListsThePartyThemes)
{
    director = std::make_unique<FinalSequenceDirector>();
    director->load();
    EXPECT_EQ(director->getThemes(), (std::vector<std::string>{"party1", "party2", "party3"}));
    EXPECT_EQ(director->getState(), FinalSequenceDirector::kIdle);
}

// With the defaults: the cover starts 5 s after the start; the zoom-out 2 s after the screen was
// covered, for 1 s; the party 1 s later; the credits 1 s into it and the cover towards the regions 16 s
// after them. The tour pans zone2 until zone3 comes into reach, then goes back to the menus.
TEST_F(FinalSequenceGL, TheSequenceRunsItsTimelineAndReturnsToTheMenus)
{
    makeDirector();
    director->start();
    EXPECT_EQ(director->getState(), FinalSequenceDirector::kWaitingToBegin);
    const std::map<int32_t, float> times = stateTimes(60.0f);
    const struct
    {
        int32_t state;
        float seconds;
    } expected[] = {
        {FinalSequenceDirector::kCovering, 5.0f},
        {FinalSequenceDirector::kRevealingParty, 6.0f},
        {FinalSequenceDirector::kWaiting, 7.0f},
        {FinalSequenceDirector::kZoomingOut, 8.0f},
        {FinalSequenceDirector::kParty, 10.0f},
        {FinalSequenceDirector::kPanning, 28.0f},
        // zone3's centre 352, less a second's pan, is reached from the camera's 220 in 5.6 s; the cover
        // takes a second and the jump finds nothing beyond.
        {FinalSequenceDirector::kFinishing, 34.6f},
        {FinalSequenceDirector::kBackToMenus, 35.6f},
    };
    for (const auto& row : expected) {
        SCOPED_TRACE(row.state);
        ASSERT_EQ(times.count(row.state), 1u);
        EXPECT_NEAR(times.at(row.state), row.seconds, 2.5f * kFrame);
    }
    EXPECT_EQ(StateManager::getInstance().getCurrentStateId(), kMenuStateId);
}

// What each step leaves behind: the party set-up behind the cover, the zoom, the credits, the jumps.
TEST_F(FinalSequenceGL, TheStepsPlaceTheCameraTheFiguresAndTheCredits)
{
    makeDirector();
    DECORATION_PARALLAX_ENABLED = true;
    // The level's own theme goes when the party is set up.
    level.level->setTheme("w1");
    director->start();
    ASSERT_TRUE(runUntil(FinalSequenceDirector::kRevealingParty, 7.0f));
    EXPECT_TRUE(camera().isFrozen());
    EXPECT_FLOAT_EQ(camera().getZoom(), DIRECTOR_ZOOMED_IN_AMOUNT);
    EXPECT_FLOAT_EQ(camera().getPosition().x, 12.0f);
    EXPECT_FLOAT_EQ(camera().getPosition().y, 14.0f);
    ASSERT_NE(director->getPim(), nullptr);
    ASSERT_NE(director->getLox(), nullptr);
    EXPECT_FLOAT_EQ(director->getPim()->getPosition().x, 12.0f + DIRECTOR_PIM_OFFSET_X);
    EXPECT_FLOAT_EQ(director->getLox()->getPosition().y, 14.0f + DIRECTOR_LOX_OFFSET_Y);
    EXPECT_TRUE(director->getPim()->isLookingAround());
    EXPECT_TRUE(InputManager::getInstance().isInputBlocked());
    EXPECT_FALSE(DECORATION_PARALLAX_ENABLED);
    EXPECT_EQ(level.level->getThemeName(), "");

    ASSERT_TRUE(runUntil(FinalSequenceDirector::kParty, 6.0f));
    EXPECT_NEAR(camera().getZoom(), DIRECTOR_ZOOMED_OUT_AMOUNT, 1e-3f);
    EXPECT_TRUE(DECORATION_PARALLAX_ENABLED);
    EXPECT_TRUE(director->getPim()->isDancing());
    EXPECT_TRUE(director->getLox()->isDancing());
    EXPECT_FALSE(director->getLox()->isLookingAround());
    EXPECT_EQ(level.level->getThemeName(), "party1");

    StateManager& states = StateManager::getInstance();
    ASSERT_TRUE(runUntil(FinalSequenceDirector::kParty, 1.0f));
    for (int i = 0; i < 24 && !director->areCreditsShown(); ++i) {
        frame();
    }
    ASSERT_TRUE(director->areCreditsShown());
    EXPECT_TRUE(states.isPopupShown(&director->getCredits()));

    ASSERT_TRUE(runUntil(FinalSequenceDirector::kPanning, 20.0f));
    // The view's left edge on zone2's; the fader below the credits.
    EXPECT_NEAR(camera().getPosition().x, 120.0f + DIRECTOR_ZOOMED_OUT_AMOUNT / 2.0f,
                DIRECTOR_CAMERA_PAN_SPEED * kFrame);
    EXPECT_FLOAT_EQ(camera().getPosition().y, 14.0f);
    EXPECT_EQ(states.getPopups().getTop(), &director->getCredits());
    EXPECT_EQ(level.level->getThemeName(), "");
    frame();
    EXPECT_TRUE(director->isNextRegionKnown());
    EXPECT_FLOAT_EQ(director->getFadeTriggerX(),
                    352.0f - DIRECTOR_CAMERA_PAN_SPEED * DIRECTOR_FADEOUT_DURATION);

    ASSERT_TRUE(runUntil(FinalSequenceDirector::kBackToMenus, 10.0f));
    frame();
    frame();
    EXPECT_EQ(states.getCurrentStateId(), kMenuStateId);
}

// Three themes blend A to B, B to C, C to A and on; one blends with itself; none leaves the palettes as
// the level has them.
TEST_F(FinalSequenceGL, ThePartyBlendsThroughItsThemesInTurn)
{
    const struct
    {
        std::vector<std::string> themes;
        std::vector<std::pair<std::string, std::string>> blends;
    } cases[] = {
        {{"A", "B", "C"}, {{"A", "B"}, {"B", "C"}, {"C", "A"}, {"A", "B"}}},
        {{"A"}, {{"A", "A"}, {"A", "A"}}},
        {{}, {{"color-base", "color-night"}, {"color-base", "color-night"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.themes.size());
        makeDirector(c.themes);
        palettes().unfreeze();
        palettes().setPalettes("color-base", "color-night", 0.25f);
        director->start();
        ASSERT_TRUE(runUntil(FinalSequenceDirector::kParty, 12.0f));
        for (const auto& [first, second] : c.blends) {
            // Halfway through a blend of 1 s.
            for (int i = 0; i < 10; ++i) {
                frame();
            }
            EXPECT_EQ(palettes().getPalettes().first, first);
            EXPECT_EQ(palettes().getPalettes().second, second);
            EXPECT_NEAR(palettes().getPalettes().transition, c.themes.empty() ? 0.25f : 0.5f, 0.11f);
            for (int i = 0; i < 10; ++i) {
                frame();
            }
        }
        director->reset();
    }
}

// A start during the sequence takes the figures away, frees the camera and the players and waits
// again from the beginning; the second run goes through to the end.
TEST_F(FinalSequenceGL, ASecondStartBeginsAgain)
{
    makeDirector();
    director->start();
    ASSERT_TRUE(runUntil(FinalSequenceDirector::kParty, 12.0f));
    director->start();
    EXPECT_EQ(director->getState(), FinalSequenceDirector::kWaitingToBegin);
    EXPECT_EQ(director->getPim(), nullptr);
    EXPECT_EQ(director->getLox(), nullptr);
    EXPECT_FALSE(camera().isFrozen());
    EXPECT_FALSE(InputManager::getInstance().isInputBlocked());
    EXPECT_FALSE(director->areCreditsShown());
    const std::map<int32_t, float> times = stateTimes(5.5f);
    EXPECT_NEAR(times.at(FinalSequenceDirector::kCovering), 5.0f, 2.5f * kFrame);
    ASSERT_TRUE(runUntil(FinalSequenceDirector::kBackToMenus, 40.0f));
}

// The tour's jumps: a region centred within a cell of the view's right edge is passed over; with no
// region beyond the view the tour finishes, and so does a pan that reaches the level's end with none
// left ahead.
TEST_F(FinalSequenceGL, TheTourSkipsRegionsInViewAndFinishesWithoutOne)
{
    // The party view at zoom 200 reaches to x 112.
    const struct
    {
        const char* what;
        std::vector<Region> regions;
        std::vector<int32_t> states;
        float firstCameraX;
    } cases[] = {
        {"skips a centre 0.5 beyond the view",
         {{"partyzone", columns(0, 24)}, {"near", columns(100, 125)}, {"far", columns(101, 126)}},
         {FinalSequenceDirector::kPanning},
         201.0f},
        {"no region beyond the party",
         {{"partyzone", columns(0, 24)}, {"inside", columns(60, 84)}},
         {FinalSequenceDirector::kFinishing, FinalSequenceDirector::kBackToMenus},
         12.0f},
        {"no region beyond the last pan",
         {{"partyzone", columns(0, 24)}, {"zone2", columns(120, 144)}},
         {FinalSequenceDirector::kPanning, FinalSequenceDirector::kFinishing,
          FinalSequenceDirector::kBackToMenus},
         220.0f},
        {"a region whose fade point lies beyond the level's end",
         {{"partyzone", columns(0, 24)}, {"zone2", columns(120, 144)}, {"end", columns(376, 400)}},
         {FinalSequenceDirector::kPanning, FinalSequenceDirector::kFinishing,
          FinalSequenceDirector::kBackToMenus},
         220.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(level.load(c.regions, 400, 28), "");
        makeDirector();
        director->start();
        ASSERT_TRUE(runUntil(FinalSequenceDirector::kParty, 12.0f));
        std::vector<int32_t> seen;
        float cameraX = -1.0f;
        for (float t = 0.0f; t < 40.0f && director->getState() != FinalSequenceDirector::kBackToMenus;
             t += kFrame) {
            const int32_t before = director->getState();
            frame();
            if (director->getState() != before) {
                if (seen.empty()) {
                    cameraX = camera().getPosition().x;
                }
                seen.push_back(director->getState());
            }
        }
        if (c.states.size() == 1) {
            seen.resize(std::min(seen.size(), size_t(1)));
        }
        EXPECT_EQ(seen, c.states);
        EXPECT_NEAR(cameraX, c.firstCameraX, DIRECTOR_CAMERA_PAN_SPEED * kFrame);
        director->reset();
        StateManager::getInstance().update(kFrame);
        enterState(kGameStateId);
    }
}

// The machine that decides the game makes every level man (type 8) and totem (type 9) dance; a guest
// sends nothing. The figures dance on both.
TEST_F(FinalSequenceGL, TheAuthorityMakesTheLevelMenAndTotemsDance)
{
    server.objects.push_back(std::make_unique<PartyGuest>(8, 41));
    server.objects.push_back(std::make_unique<PartyGuest>(3, 42));
    server.objects.push_back(std::make_unique<PartyGuest>(9, 43));
    server.objects.push_back(std::make_unique<PartyGuest>(8, 44));
    for (const bool guest : {false, true}) {
        SCOPED_TRACE(guest);
        network.guest = guest;
        server.queued.clear();
        makeDirector();
        director->start();
        ASSERT_TRUE(runUntil(FinalSequenceDirector::kParty, 12.0f));
        std::vector<uint32_t> dancers;
        for (const auto& message : server.queued) {
            const auto* dance = dynamic_cast<const DancePacket*>(message.get());
            ASSERT_NE(dance, nullptr);
            dancers.push_back(dance->runtimeId);
        }
        EXPECT_EQ(dancers, guest ? std::vector<uint32_t>{} : (std::vector<uint32_t>{41, 43, 44}));
        EXPECT_TRUE(director->getPim()->isDancing());
        director->reset();
    }
}

// A reset while the credits are on the popup stack lets them leave the stack, never deleting them;
// the next run rolls them from the same place.
TEST_F(FinalSequenceGL, AResetLetsTheQueuedCreditsLeaveAndTheNextRunRollsThemAgain)
{
    makeDirector();
    StateManager& states = StateManager::getInstance();
    CreditScroller& credits = director->getCredits();
    float firstShownY = 0.0f;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        director->start();
        ASSERT_TRUE(runUntil(FinalSequenceDirector::kParty, 12.0f));
        while (!director->areCreditsShown()) {
            frame();
        }
        frame();
        ASSERT_TRUE(states.isPopupShown(&credits));
        ASSERT_NE(credits.getMenu(), nullptr);
        ASSERT_FALSE(credits.getMenu()->getLines().empty());
        const float y = credits.getMenu()->getLines().front()->role->getPosition().y;
        if (run == 0) {
            firstShownY = y;
        } else {
            EXPECT_NEAR(y, firstShownY, 1e-4f);
        }
        director->resetForLevel();
        for (int i = 0; i < 4; ++i) {
            frame();
        }
        EXPECT_FALSE(states.isPopupShown(&credits));
        EXPECT_EQ(&director->getCredits(), &credits);
    }
    director->start();
    ASSERT_TRUE(runUntil(FinalSequenceDirector::kBackToMenus, 60.0f));
}

// The figures: the look position closes a fifth of the way every frame whatever its length, the dance
// is "Dance2" at the totem music's beat, and the first update of looking around picks a target ahead.
class FinalDudeGL : public FinalSequenceGL
{
};

TEST_F(FinalDudeGL, TheLookSmoothsAFifthAFrameAtAnyFrameRate)
{
    for (const float dt : {1.0f / 30.0f, 1.0f / 120.0f}) {
        SCOPED_TRACE(dt);
        FinalDude dude(0);
        dude.setLookPosition(Vector2(0.0f, 0.0f));
        dude.setLookTarget(Vector2(10.0f, -5.0f));
        dude.update(dt);
        EXPECT_FLOAT_EQ(dude.getLookPosition().x, 2.0f);
        EXPECT_FLOAT_EQ(dude.getLookPosition().y, -1.0f);
        dude.update(dt);
        EXPECT_FLOAT_EQ(dude.getLookPosition().x, 3.6f);
    }
}

TEST_F(FinalDudeGL, PimAndLoxFaceApartAndLookOutward)
{
    FinalDude pim(0);
    FinalDude lox(1);
    EXPECT_EQ(pim.getFacing(), -1);
    EXPECT_EQ(lox.getFacing(), 1);
    EXPECT_FLOAT_EQ(pim.getHeight(), TUKPHYSICS_PIM_HEIGHT);
    EXPECT_FLOAT_EQ(lox.getHeight(), TUKPHYSICS_LOX_HEIGHT);
    pim.moveTo(Vector2(4.0f, 2.0f));
    lox.moveTo(Vector2(8.0f, 3.0f));
    EXPECT_FLOAT_EQ(pim.getPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(pim.getModel().getPosition().getZ(), Z_DEPTHS_TUK);
    pim.lookOutward(true);
    EXPECT_FLOAT_EQ(pim.getLookPosition().x, -6.0f);
    EXPECT_FLOAT_EQ(pim.getLookTarget().x, -6.0f);
    lox.lookOutward(false);
    EXPECT_FLOAT_EQ(lox.getLookPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(lox.getLookTarget().x, 18.0f);
    EXPECT_FLOAT_EQ(lox.getLookTarget().y, 3.0f);
}

TEST_F(FinalDudeGL, TheDanceIsDance2AtTheTotemBeat)
{
    FinalDude dude(1);
    dude.startDancing();
    dude.update(kFrame);
    const AnimationController* controller = dude.getModel().getAnimationController();
    ASSERT_NE(controller, nullptr);
    const AnimationSection* section = controller->getCurrentSection();
    ASSERT_NE(section, nullptr);
    EXPECT_FLOAT_EQ(section->start, 125.0f);
    EXPECT_FLOAT_EQ(section->end, 155.0f);
    // 150 beats a minute against the section's speed of 2.5.
    EXPECT_FLOAT_EQ(controller->getRate(), MUSIC_TOTEM_MUSIC_BPM / 60.0f / section->speed);
    dude.update(kFrame);
    EXPECT_EQ(controller->getCurrentSection(), section);
}

TEST_F(FinalDudeGL, TheFirstLookAroundPicksATargetAhead)
{
    seedRandom(7);
    FinalDude dude(1);
    dude.moveTo(Vector2(20.0f, 10.0f));
    dude.setLookPosition(Vector2(20.0f, 10.0f));
    dude.startLookingAround();
    dude.update(0.0f);
    EXPECT_FLOAT_EQ(dude.getLookTarget().x, 20.0f);
    dude.update(kFrame);
    const Vector2 target = dude.getLookTarget();
    EXPECT_FLOAT_EQ(target.x, 20.0f + DIRECTOR_LOOK_AT_X_OFFSET);
    EXPECT_GE(target.y, 10.0f - DIRECTOR_LOOK_AT_Y_OFFSET);
    EXPECT_LE(target.y, 10.0f);
    EXPECT_GE(dude.getLookDuration(), DIRECTOR_LOOK_AT_DURATION_MIN);
    EXPECT_LE(dude.getLookDuration(), DIRECTOR_LOOK_AT_DURATION_MAX);
    dude.update(kFrame);
    EXPECT_FLOAT_EQ(dude.getLookTarget().y, target.y);
    dude.stopLookingAround();
    for (int i = 0; i < 200; ++i) {
        dude.update(kFrame);
    }
    EXPECT_FLOAT_EQ(dude.getLookTarget().y, target.y);
}

} // namespace
