/*
 * Checks the trails that players steer with a second stick: the particles laid along a moving
 * point, and the manager that wakes, moves, sends and stops those points. Fakes for the server and
 * the network role register themselves for the length of a test. Data runs from stick to input
 * manager to trail position, and from there to the emitter's behaviour, which turns the distance
 * moved into a budget of particles. Peer messages enter at the trail position instead. One fixture
 * steps whole game frames; the other drives a lone emitter and moves trail 0 by hand.
 */
#include "ParticleTestSupport.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleTrailBehavior.h"
#include "Particles/Trail.h"
#include "Particles/TrailManager.h"

#include "Play/GameState.h"
#include "Application/InputDevice.h"
#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Networking/ObjectEventPackets.h"

#include "Presentation/Camera.h"

#include "Foundation/Constants.h"
#include "Foundation/DebugSwitches.h"
#include "Foundation/Random.h"
#include "Foundation/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using ParticleTest::FakeClient;
using ParticleTest::FakeLevel;
using Vectormath::Aos::Vector4;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
const float kInf = std::numeric_limits<float>::infinity();

// The server side as the trails see it: which slots have a character, where, and the messages
// queued for the peer.
class FakeServer final : public ServerServices
{
public:
    // Registration lasts as long as the object, and the destructor clears it whoever set it, so
    // one instance may live at a time.
    FakeServer() { setServerServices(this); }
    ~FakeServer() override { setServerServices(nullptr); }

    void startUp() override {}
    bool getPlayerPosition(int32_t slot, Vector2& position) override
    {
        // The range test comes first because slot indexes the array. A refused slot leaves
        // position unchanged.
        if (slot < 0 || slot > 2 || !present[slot]) {
            return false;
        }
        position = character[slot];
        return true;
    }
    // The raw pointer becomes owned here; the message is freed when the queue is cleared or the
    // fake destroyed.
    void queueMessage(NetworkMessage* message) override { queued.emplace_back(message); }

    bool present[3] = {false, false, false};
    Vector2 character[3];
    std::vector<std::unique_ptr<NetworkMessage>> queued;
};

// The network role: mode 0 local, 1 online; the connection state; host or guest.
class FakeNetwork final : public NetworkServices
{
public:
    FakeNetwork() { setNetworkServices(this); }
    ~FakeNetwork() override { setNetworkServices(nullptr); }

    void init(const std::vector<std::string>&) override {}
    void startUp() override {}
    void hostRoomByName(const std::string&) override {}
    void joinRoomByName(const std::string&) override {}
    void update(int32_t, double) override {}
    void setMode(int32_t value) override { mode = value; }
    int32_t getMode() const override { return mode; }
    bool isGuest() const override { return guest; }
    std::unique_ptr<State> createMultiplayerSetupState() override { return nullptr; }
    int32_t getState() const override { return state; }
    // Both guest queries read the same flag, so a test cannot put them at odds.
    int32_t getGuestFlag() const override { return guest ? 1 : 0; }
    // Local play has authority whatever the guest flag says; online it belongs to the host.
    bool isAuthority() const override { return mode == 0 || !guest; }
    void handleLobbyJoinRequest() override {}
    int32_t getLastErrorCode() const override { return 0; }
    std::wstring getLastErrorText() const override { return L""; }
    void clearError() override {}

    int32_t mode = 0;
    int32_t state = 0;
    bool guest = false;
};

// A second stick whose deflection the test sets.
class TrailStick final : public InputDevice
{
public:
    TrailStick() : InputDevice(JoystickKind) {}
    PlayerInputState poll() override
    {
        PlayerInputState state;
        state.trailX = x;
        state.trailY = y;
        return state;
    }

    float x = 0.0f;
    float y = 0.0f;
};

// Both sides of the game around one trail manager: characters on the server and client side, a
// 100 × 100 view centred on the origin, a stick per slot, the particle manager and factory.
class Trails : public ::testing::Test
{
protected:
    // Runs after the members are built, so the fake services are registered before the trail
    // manager is made. The fixed seed makes the random draws repeat from run to run.
    void SetUp() override
    {
        seedRandom(11);
        setCurrentTimerManager(&TimerManager::getInstance());
        // This zoom, centred on the origin, puts the view's edges at -50 and 50, the numbers the
        // edge cases build on.
        camera.setZoom(100.0f);
        camera.setPosition(Vector2(0.0f, 0.0f));
        client.camera = &camera;
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            sticks[slot] = std::make_shared<TrailStick>();
            // The input manager is shared beyond this fixture, so a slot is reset before its stick
            // is added, and again in TearDown.
            InputManager::getInstance().resetPlayer(slot);
            InputManager::getInstance().addDevice(slot, sticks[slot]);
        }
        // The state manager is given a pointer to a member of this fixture, so TearDown has to
        // unregister it before game is destroyed.
        StateManager::getInstance().registerState(kGameStateId, &game);
        // Made last, when the services, the sticks and the game state are in place.
        trails = std::make_unique<TrailManager>(&factory);
    }

    void TearDown() override
    {
        // The trails go first because deleting them takes their emitters out of the particle
        // manager, which must still exist then.
        trails.reset();
        StateManager::getInstance().registerState(kGameStateId, nullptr);
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            InputManager::getInstance().resetPlayer(slot);
        }
        setCurrentTimerManager(nullptr);
    }

    // Slot's character at the world position on both sides.
    void placeCharacter(int32_t slot, const Vector2& position)
    {
        // Both sides get the same point, so the outcome does not depend on which side the code
        // asks.
        server.present[slot] = true;
        server.character[slot] = position;
        client.hasCharacter[slot] = true;
        client.characterPosition[slot] = position;
    }

    void steer(int32_t slot, float x, float y)
    {
        // A deflection stays until the next call, so a stick keeps pushing over several frames.
        sticks[slot]->x = x;
        sticks[slot]->y = y;
    }

    // One frame of play in the in-game state's order.
    void frame(float dt = kFrame)
    {
        // Input is polled first, so the trails see this frame's stick. The particles are updated
        // before the trails move, so a new trail position turns into particles one frame later,
        // while a test that reads the position itself sees it at once.
        InputManager::getInstance().update(dt);
        TimerManager::getInstance().update(dt);
        manager.update(dt);
        trails->update(dt);
    }

    // There is no null check, so the index must be 0, 1 or 2.
    Trail& trail(int32_t index) { return *trails->getTrail(index); }

    // Null while the trail has no emitter, so a test that dereferences the result needs a slot
    // that was set up before. The cast relies on a trail's emitter carrying this behaviour.
    ParticleTrailBehavior* behaviourOf(int32_t index)
    {
        ParticleEmitter* emitter = trail(index).getEmitter();
        return emitter != nullptr ? static_cast<ParticleTrailBehavior*>(emitter->getBehaviour()) : nullptr;
    }

    std::vector<const TrailPacket*> queuedTrailPackets() const
    {
        std::vector<const TrailPacket*> packets;
        for (const auto& message : server.queued) {
            // A message of another type gives a null entry instead of being skipped, so the size
            // counts the whole queue and a foreign message can be noticed. The pointers belong to
            // server.queued and dangle once it is cleared.
            packets.push_back(dynamic_cast<const TrailPacket*>(message.get()));
        }
        return packets;
    }

    FakeClient client;
    FakeLevel level;
    FakeServer server;
    FakeNetwork network;
    Camera camera;
    GameState game{std::vector<uint32_t>{}};
    std::shared_ptr<TrailStick> sticks[InputManager::kSlotCount];
    // The order of these three matters: the factory is built with the manager's address, and
    // trails, declared last, is destroyed before both. The fakes above outlive all three.
    ParticleManager manager;
    ParticleFactory factory{&manager};
    std::unique_ptr<TrailManager> trails;
};

// The trail particles of one emitter over a trail manager whose trail 0 the test moves.
class TrailParticles : public Trails
{
protected:
    // An emitter of count trail particles for trail 0, outside the manager.
    std::unique_ptr<ParticleEmitter> emitterOf(uint32_t count)
    {
        // Out of the manager, this emitter runs just when a test updates it. The trail manager is
        // not stepped either, so trail 0 stays where the test puts it.
        auto emitter = std::make_unique<ParticleEmitter>(count, "particle", 10, 1);
        emitter->setBehaviour(new ParticleTrailBehavior(0));
        return emitter;
    }

    static ParticleTrailBehavior& behaviour(ParticleEmitter& emitter)
    {
        return *static_cast<ParticleTrailBehavior*>(emitter.getBehaviour());
    }

    // The budget drawn for a move from one point to the next, without any particle spending it.
    int32_t budgetFor(ParticleTrailBehavior& b, const Vector2& from, const Vector2& to)
    {
        // The first update makes from the current position, and its own budget is thrown away. The
        // second measures the way to the new point. With empty arrays there is no particle to lay,
        // so the whole budget is still there to read.
        ParticleArrays none;
        trail(0).setPosition(from);
        b.updateParticles(none);
        trail(0).setPosition(to);
        b.updateParticles(none);
        return b.getSpawnBudget();
    }
};

} // namespace

// The budget is the distance times 4, and the fraction left over is the chance of one more
// particle. Short moves are thus not lost to rounding down: 0.1 units is 0.4 particles, which
// gives one in about four frames out of ten.
TEST_F(TrailParticles, TheBudgetHonoursTheDensityAndItsFractionAndNeverExceedsThePool)
{
    auto emitter = emitterOf(16);
    ParticleTrailBehavior& b = behaviour(*emitter);

    // 2.6 units at density 4 is 10.4 particles: 10, or 11 in 40 % of the frames.
    const int32_t draws = 10000;
    int32_t elevens = 0;
    for (int32_t i = 0; i < draws; ++i) {
        const int32_t budget = budgetFor(b, Vector2(0.0f, 5.0f), Vector2(2.6f, 5.0f));
        ASSERT_TRUE(budget == 10 || budget == 11) << budget;
        elevens += budget == 11 ? 1 : 0;
    }
    // The standard deviation of this share is about 0.005 for 10000 draws, so 0.02 leaves room for
    // four of them on either side.
    EXPECT_NEAR(static_cast<double>(elevens) / draws, 0.4, 0.02);

    // 2.5 units times 4 is 10 without a fraction, so no draw may raise it to 11. 1e30 times 4 is
    // far beyond an int32_t, and a difference of 6e38 is beyond a float's range of about 3.4e38
    // and becomes infinite. The limit of 16, the pool size, therefore has to be applied before the
    // conversion to an integer.
    const struct
    {
        const char* what;
        Vector2 from;
        Vector2 to;
        int32_t budget;
    } cases[] = {
        {"no move", Vector2(3.0f, 4.0f), Vector2(3.0f, 4.0f), 0},
        {"a whole number of particles", Vector2(0.0f, 0.0f), Vector2(0.0f, -2.5f), 10},
        {"a peer's far jump fills the pool at most", Vector2(0.0f, 0.0f), Vector2(1e30f, 0.0f), 16},
        {"a jump whose length overflows", Vector2(-3e38f, 0.0f), Vector2(3e38f, 0.0f), 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(budgetFor(b, c.from, c.to), c.budget);
    }
}

TEST_F(TrailParticles, ParticlesAreLaidOnThePathFadeInToExactlyOneAndOnlyThenSpendTheirLife)
{
    placeCharacter(0, Vector2(0.0f, 10.0f));
    auto emitter = emitterOf(64);
    ParticleTrailBehavior& b = behaviour(*emitter);
    // Starting puts the current position on the character. If it stayed at the origin, the first
    // path would begin there and lay particles outside the band checked below.
    b.startEmitting();
    ASSERT_TRUE(b.isEmitting());
    EXPECT_EQ(b.getCurrentPosition(), Vector2(0.0f, 10.0f));

    int32_t shownSeen = 0;
    for (int32_t f = 0; f < 240; ++f) {
        // To and fro along y = 10 between x 0 and 2.6.
        trail(0).setPosition(Vector2(f % 2 == 0 ? 2.6f : 0.0f, 10.0f));
        // A copy, because the update changes the particles in place; after can be a reference,
        // being read before the next update. The test for an empty copy further down covers a
        // first frame in which no particles exist yet.
        const std::vector<TrailParticle> before = b.getParticles();
        emitter->update(kFrame);
        const std::vector<TrailParticle>& after = b.getParticles();
        ASSERT_EQ(after.size(), 64u);
        const ParticleArrays& arrays = emitter->getArrays();
        for (size_t i = 0; i < after.size(); ++i) {
            const TrailParticle& p = after[i];
            ASSERT_GE(p.alpha, 0.0f);
            ASSERT_LE(p.alpha, 1.0f);
            // The alpha reaches the arrays unchanged, so the comparison can be exact.
            EXPECT_EQ(arrays.colours[i].getW(), p.alpha);
            // The place of a hidden particle is not checked. For the others the path from x 0 to
            // 2.6, widened by 1.5, gives -1.5 to 4.1, and the line at y 10 gives -11.5 to -8.5.
            if (p.life > 0.0f || p.alpha > 0.0f) {
                // In the emitter frame y is negated; the offsets reach 1.5 either way.
                const Vector4& at = arrays.positions[i];
                EXPECT_GE(at.getX(), -1.5f);
                EXPECT_LE(at.getX(), 4.1f);
                EXPECT_GE(at.getY(), -11.5f);
                EXPECT_LE(at.getY(), -8.5f);
            }
            // Requiring both lives above zero leaves out a particle that died or was laid anew in
            // this frame. What remains are particles whose life just ran down, and those must have
            // stood at exactly 1 before, so a fade has to end on 1 and not merely near it.
            if (!before.empty() && p.life < before[i].life && before[i].life > 0.0f && p.life > 0.0f) {
                EXPECT_EQ(before[i].alpha, 1.0f) << "life spent while not fully shown";
            }
            shownSeen += p.alpha == 1.0f ? 1 : 0;
        }
    }
    // Without this the test would also pass if no particle got past its fade.
    EXPECT_GT(shownSeen, 0);
}

TEST_F(TrailParticles, AStoppedTrailFadesOutAndThePoolIdles)
{
    placeCharacter(0, Vector2(0.0f, 0.0f));
    auto emitter = emitterOf(48);
    ParticleTrailBehavior& b = behaviour(*emitter);
    b.startEmitting();
    // In these 1.5 s a move of 3 units allows 12 particles a frame, so the pool of 48 is busy when
    // the trail stops.
    for (int32_t f = 0; f < 90; ++f) {
        trail(0).setPosition(Vector2(static_cast<float>(f % 2) * 3.0f, 0.0f));
        emitter->update(kFrame);
    }
    b.stopEmitting();
    // The longest cycle: a delay of 0.5, fades of 0.5 each and a life of 3 seconds.
    for (int32_t f = 0; f < 5 * 60; ++f) {
        // The phases add up to 4.5 s, so 5 s are enough to see the slowest particle out.
        emitter->update(kFrame);
    }
    // A copy again, so that the particles can be compared with themselves one second later.
    const std::vector<TrailParticle> idle = b.getParticles();
    for (int32_t f = 0; f < 60; ++f) {
        emitter->update(kFrame);
    }
    const ParticleArrays& arrays = emitter->getArrays();
    for (size_t i = 0; i < idle.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrays.colours[i].getW(), 0.0f);
        EXPECT_LE(b.getParticles()[i].life, 0.0f);
        EXPECT_EQ(b.getParticles()[i].alpha, 0.0f);
        // The fade duration is set when a particle is prepared, so an unchanged value shows that
        // it was not made ready for another run.
        EXPECT_EQ(b.getParticles()[i].fadeDuration, idle[i].fadeDuration) << "prepared again while stopped";
    }
}

TEST_F(TrailParticles, AnEmptyBudgetMakesEveryDueParticleRetryInTheNextFrame)
{
    auto emitter = emitterOf(32);
    // The way from the origin to (7, 7) is about 9.9 units, or 39.6 particles, which is cut to the
    // pool of 32.
    trail(0).setPosition(Vector2(7.0f, 7.0f));
    // The first frame moves from the origin and spends its budget; the trail stands still after.
    emitter->update(kFrame);
    for (int32_t f = 0; f < 60; ++f) {
        emitter->update(kFrame);
    }
    ParticleTrailBehavior& b = behaviour(*emitter);
    int32_t retrying = 0;
    for (const TrailParticle& p : b.getParticles()) {
        if (p.life > 0.0f || p.alpha > 0.0f) {
            continue;
        }
        // A due particle that finds no budget gets this delay, far shorter than a frame, so it is
        // due again in the next one. A full new delay of up to 0.5 s would leave it missing when
        // the trail moves again.
        EXPECT_EQ(p.delay, 0.0001f);
        ++retrying;
    }
    EXPECT_GT(retrying, 0);
    // A move lays the waiting particles down at once.
    trail(0).setPosition(Vector2(7.0f, 9.0f));
    emitter->update(kFrame);
    int32_t laid = 0;
    for (const TrailParticle& p : b.getParticles()) {
        laid += p.life > 0.0f ? 1 : 0;
    }
    // A move of 2 units times 4 pays for 8 particles. Particles still alive from the first frame
    // are counted too, hence at least.
    EXPECT_GE(laid, 8);
}

TEST_F(TrailParticles, TheFactoryMakesTheTrailAtTheOriginAndItSurvivesTheBorderSweep)
{
    // Index 1 instead of 0 would show a behaviour that ignored the argument and kept a default of
    // zero.
    ParticleEmitter* emitter = factory.createTrail(PALETTES_COORDINATE_LOX_X, PALETTES_COORDINATE_TUK_Y, 1);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->getParticleCount(), static_cast<uint32_t>(TRAIL_PARTICLE_COUNT));
    EXPECT_EQ(emitter->getPosition(), Vector2(0.0f, 0.0f));
    EXPECT_EQ(emitter->getTextureName(), PARTICLE_TIKTAK_TEXTURE);
    EXPECT_EQ(emitter->getPaletteColumn(), PALETTES_COORDINATE_LOX_X);
    EXPECT_EQ(emitter->getPaletteRow(), PALETTES_COORDINATE_TUK_Y);
    auto* b = dynamic_cast<ParticleTrailBehavior*>(emitter->getBehaviour());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getTrailIndex(), 1u);
    // A new emitter stays silent until its trail is woken.
    EXPECT_FALSE(b->isEmitting());
    // The level lies far from the origin; the trail's emitter stays all the same.
    level.left = 1000;
    level.right = 1100;
    manager.removeEmittersOutsideLevel();
    ASSERT_EQ(manager.getEmitters().size(), 1u);
    // 600 frames are 10 s, more than twice the longest particle cycle of 4.5 s, so an effect that
    // ended once its particles were gone would have been removed by then.
    for (int32_t f = 0; f < 600; ++f) {
        manager.update(kFrame);
    }
    EXPECT_EQ(manager.getEmitters().size(), 1u) << "the effect never finishes";
}

TEST_F(Trails, ASlotWithoutACharacterHasNoEmitterAndOnlyItsPositionFollowsThePeer)
{
    placeCharacter(0, Vector2(1.0f, 2.0f));
    placeCharacter(1, Vector2(3.0f, 4.0f));
    // Slot 2 is pushed as well, so its trail stays put for want of a character and not for want of
    // input.
    for (int32_t slot = 0; slot < 3; ++slot) {
        steer(slot, 1.0f, 0.0f);
    }
    for (int32_t f = 0; f < 10; ++f) {
        frame();
    }
    EXPECT_TRUE(trail(0).isSetUp());
    EXPECT_TRUE(trail(1).isSetUp());
    EXPECT_FALSE(trail(2).isSetUp());
    EXPECT_EQ(trail(2).getEmitter(), nullptr);
    EXPECT_FALSE(trail(2).isActive());
    EXPECT_EQ(trail(2).getPosition(), Vector2(0.0f, 0.0f)) << "steered without a character";
    EXPECT_EQ(manager.getEmitters().size(), 2u);

    TrailPacket packet;
    // A message may place a trail without a character, but it does not wake a trail that is not
    // set up.
    packet.setCharacterAndPosition(2, Vector2(20.0f, 30.0f));
    trails->applyTrailPacket(packet);
    EXPECT_EQ(trail(2).getPosition(), Vector2(20.0f, 30.0f));
    EXPECT_FALSE(trail(2).isActive());
}

TEST_F(Trails, TheFirstInputAfterSleepJumpsToTheCharacterAndMovesFromTheNextFrame)
{
    placeCharacter(0, Vector2(10.0f, 5.0f));
    frame();
    ASSERT_TRUE(trail(0).isSetUp());
    EXPECT_FALSE(trail(0).isActive()) << "a new trail sleeps until steered";
    EXPECT_FALSE(behaviourOf(0)->isEmitting());

    // The frame that wakes the trail puts it on the character and drops the stick's move; the next
    // one applies it. Full deflection is 60 units a second, so x goes from 10 to 11, and -0.5
    // takes y from 5 to 4.5.
    steer(0, 1.0f, -0.5f);
    frame();
    EXPECT_TRUE(trail(0).isActive());
    EXPECT_EQ(trail(0).getPosition(), Vector2(10.0f, 5.0f));
    EXPECT_TRUE(behaviourOf(0)->isEmitting());

    frame();
    EXPECT_FLOAT_EQ(trail(0).getPosition().x, 10.0f + 60.0f * kFrame);
    EXPECT_FLOAT_EQ(trail(0).getPosition().y, 5.0f - 30.0f * kFrame);
}

TEST_F(Trails, TheViewStopsOnlyTheCoordinateThatWouldLeaveIt)
{
    placeCharacter(0, Vector2(0.0f, 0.0f));
    // A step across an edge is dropped for that coordinate while the other still moves: y 49 + 1
    // is refused and x goes on. An x of 50.3 is left where it is but may not become 51.3. A point
    // far outside is first clamped to 49.5 or -49.5 and then moved: 49.5 + 1 is refused, -49.5 + 1
    // gives -48.5.
    const struct
    {
        const char* what;
        Vector2 start;
        // Stick deflection; 1 moves one unit in a frame of 1/60 s.
        float x;
        float y;
        Vector2 end;
    } cases[] = {
        {"the right edge stops x, y moves", Vector2(50.3f, 0.0f), 1.0f, 1.0f, Vector2(50.3f, 1.0f)},
        {"the left edge stops x", Vector2(-50.3f, 3.0f), -1.0f, -1.0f, Vector2(-50.3f, 2.0f)},
        {"the bottom edge stops y, x moves", Vector2(0.0f, 49.0f), 1.0f, 1.0f, Vector2(1.0f, 49.0f)},
        {"the top edge stops y", Vector2(2.0f, -49.0f), 0.0f, -1.0f, Vector2(2.0f, -49.0f)},
        {"along the edge", Vector2(10.0f, 49.0f), -1.0f, 0.0f, Vector2(9.0f, 49.0f)},
        // A camera that moved away: the point is clamped half a unit inside, then cannot go further.
        {"found outside to the right and below", Vector2(200.0f, 90.0f), 1.0f, 1.0f, Vector2(49.5f, 49.5f)},
        {"found outside to the left and above", Vector2(-200.0f, -90.0f), 1.0f, 1.0f,
         Vector2(-48.5f, -48.5f)},
    };
    const float dt = 1.0f / 60.0f;
    // Wakes the trail before the cases run; a waking frame would put it on the character instead
    // of applying the case's step.
    steer(0, 0.5f, 0.0f);
    frame(dt);
    ASSERT_TRUE(trail(0).isActive());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trail(0).setPosition(c.start);
        // Dividing by sensitivity and frame time cancels the factors the trail multiplies in, so 1
        // in the table moves one unit whatever the sensitivity is, up to the rounding that the
        // tolerance allows.
        steer(0, c.x / (TRAIL_MOVEMENT_SENSITIVITY_PAD * dt), c.y / (TRAIL_MOVEMENT_SENSITIVITY_PAD * dt));
        frame(dt);
        EXPECT_NEAR(trail(0).getPosition().x, c.end.x, 1e-4f);
        EXPECT_NEAR(trail(0).getPosition().y, c.end.y, 1e-4f);
    }
}

TEST_F(Trails, AnAwakeTrailSleepsOnTheFirstFrameAfterTheInactivityTime)
{
    placeCharacter(0, Vector2(0.0f, 0.0f));
    steer(0, 1.0f, 0.0f);
    frame(0.5f);
    frame(0.5f);
    ASSERT_TRUE(trail(0).isActive());
    steer(0, 0.0f, 0.0f);
    // Binary halves add up to exactly the inactivity time.
    for (int32_t f = 0; f < 6; ++f) {
        // Six halves are 3 s, which equals the limit. Sleep needs more than the limit, so the
        // trail is still awake here, and the seventh idle frame, at 3.5 s, ends it.
        frame(0.5f);
    }
    EXPECT_EQ(trail(0).getIdleTime(), TRAIL_DURATION_OF_INACTIVITY_FOR_DEACTIVATION);
    EXPECT_TRUE(trail(0).isActive());
    EXPECT_TRUE(behaviourOf(0)->isEmitting());
    frame(0.5f);
    EXPECT_FALSE(trail(0).isActive());
    EXPECT_FALSE(behaviourOf(0)->isEmitting());
    // A stick inside its threshold is no input.
    steer(0, 0.0001f, 0.0f);
    // If so small a deflection counted as input, the drift of a resting stick could wake the trail
    // or keep it from sleeping.
    frame(0.5f);
    EXPECT_FALSE(trail(0).isActive());
}

TEST_F(Trails, WhoSteersWhichTrail)
{
    // The host steers trail 0 and the guest trail 1. Both sticks are pushed in each case, so a
    // trail that stays asleep was left out by the rules and not by missing input. The waiting room
    // has mode 0 like local play; state 4 is what limits it to trail 0.
    const struct
    {
        const char* what;
        bool singlePlayer;
        int32_t mode;
        int32_t state;
        bool guest;
        bool steered[2];
    } cases[] = {
        {"local play steers both", false, 0, 0, false, {true, true}},
        {"a single-player game steers none", true, 0, 0, false, {false, false}},
        {"the online host its own", false, 1, 1, false, {true, false}},
        {"the online guest its own", false, 1, 1, true, {false, true}},
        {"a room waiting for the second player", false, 0, 4, false, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New trails start asleep, so activity from the previous case cannot carry over.
        trails->recreateTrails();
        game.setPlayMenuFlag(c.singlePlayer);
        network.mode = c.mode;
        network.state = c.state;
        network.guest = c.guest;
        placeCharacter(0, Vector2(0.0f, 0.0f));
        placeCharacter(1, Vector2(5.0f, 0.0f));
        steer(0, 1.0f, 0.0f);
        steer(1, 1.0f, 0.0f);
        // Two frames leave time to set a new trail up and then wake it.
        frame();
        frame();
        for (int32_t index = 0; index < 2; ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(trail(index).isActive(), c.steered[index]);
        }
    }
    game.setPlayMenuFlag(false);
}

TEST_F(Trails, OnlinePlaySendsOnlyTheOwnTrailAtThePacketRate)
{
    const struct
    {
        const char* what;
        int32_t mode;
        bool guest;
        int32_t index;
    } cases[] = {
        {"host", 1, false, 0},
        {"guest", 1, true, 1},
        {"local play sends nothing", 0, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.queued.clear();
        // The new manager is built before the assignment deletes the old one, so both exist for a
        // moment, and the old one's destructor must not undo what the new one has set up.
        trails = std::make_unique<TrailManager>(&factory);
        network.mode = c.mode;
        network.guest = c.guest;
        placeCharacter(0, Vector2(1.0f, 1.0f));
        placeCharacter(1, Vector2(2.0f, 2.0f));
        steer(0, 1.0f, 0.0f);
        steer(1, 1.0f, 0.0f);
        // One second: a message about every 0.07 s, never two in a frame.
        for (int32_t f = 0; f < 60; ++f) {
            // Comparing the queue around a single frame catches two messages sent together, which
            // the total could hide.
            const size_t before = server.queued.size();
            frame();
            ASSERT_LE(server.queued.size(), before + 1);
        }
        const std::vector<const TrailPacket*> packets = queuedTrailPackets();
        if (c.index < 0) {
            EXPECT_TRUE(packets.empty());
            // Index -1 names no trail, so the checks below cannot run for local play.
            continue;
        }
        // One second holds about 14 intervals of 0.07 s. An interval is 4.2 frames, so a timer
        // that waits for whole frames sends in every fifth and comes to 12; the bounds admit both.
        EXPECT_GE(packets.size(), 12u);
        EXPECT_LE(packets.size(), 15u);
        for (const TrailPacket* p : packets) {
            ASSERT_NE(p, nullptr);
            // Both sticks are pushed, so a message for the other trail would turn up here.
            EXPECT_EQ(p->getCharacterIndex(), c.index);
        }
        EXPECT_TRUE(packets.back()->getHasPosition());
        // At one unit a frame from x 1 or 2 the trail reaches the right edge of the view after
        // about 50 frames. It stands still by the time of the last message, so the positions are
        // equal even if that message is a few frames old.
        EXPECT_EQ(packets.back()->getPosition(), trail(c.index).getPosition());
        // Asleep, the trail is sent without a position.
        server.queued.clear();
        // Clearing the queue has freed the messages that packets points to, so the queue is read
        // anew below. The sticks are released as well, since a push would wake the trail again.
        // Ten frames are 0.17 s, long enough for a message at this rate.
        trails->getTrail(c.index)->deactivate();
        steer(0, 0.0f, 0.0f);
        steer(1, 0.0f, 0.0f);
        for (int32_t f = 0; f < 10; ++f) {
            frame();
        }
        ASSERT_FALSE(queuedTrailPackets().empty());
        EXPECT_FALSE(queuedTrailPackets().back()->getHasPosition());
    }
}

TEST_F(Trails, DisabledTrailsNeitherMoveNorSend)
{
    // The switches are globals that outlive the test, so their old values are put back before the
    // checks. No ASSERT stands in between that could return early and leave them changed.
    const bool disabled = DEBUGGING_DISABLE_TRAIL;
    const bool allOff = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    DEBUGGING_DISABLE_TRAIL = true;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    // An online host with a pushed stick would normally move its trail and send it, so the empty
    // results below are due to the switch.
    network.mode = 1;
    placeCharacter(0, Vector2(1.0f, 1.0f));
    steer(0, 1.0f, 1.0f);
    for (int32_t f = 0; f < 30; ++f) {
        frame();
    }
    DEBUGGING_DISABLE_TRAIL = disabled;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = allOff;
    EXPECT_FALSE(trail(0).isSetUp());
    EXPECT_EQ(trail(0).getPosition(), Vector2(0.0f, 0.0f));
    EXPECT_TRUE(server.queued.empty());
    EXPECT_TRUE(manager.getEmitters().empty());
}

TEST_F(Trails, TheDebugResetHandlesTrailOneFirstAndPutsTheTrailOnItsCharacterAsleep)
{
    for (int32_t slot = 0; slot < 3; ++slot) {
        placeCharacter(slot, Vector2(10.0f * static_cast<float>(slot + 1), 1.0f));
    }
    frame();
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The order starts at 1 and wraps from 2 to 0. After four resets trail 2 would be next, so
        // a second round that starts at 1 again shows that rebuilding the trails restarts the
        // sequence.
        const int32_t expectedOrder[] = {1, 2, 0, 1};
        for (int32_t index : expectedOrder) {
            SCOPED_TRACE(index);
            // The trail whose turn it is gets woken, and all three are moved to a point where no
            // character stands. The jump and the sleep are then both visible, and an untouched
            // trail is known by (-5, -5).
            trail(index).activate();
            for (int32_t slot = 0; slot < 3; ++slot) {
                trail(slot).setPosition(Vector2(-5.0f, -5.0f));
            }
            trails->resetNextTrail();
            EXPECT_EQ(trail(index).getPosition(), server.character[index]);
            EXPECT_FALSE(trail(index).isActive());
            EXPECT_EQ(trail(index).getIdleTime(), 0.0f);
            // The reset changes the trail alone. Sleep through inactivity or a peer message
            // differs in that it also stops the emission.
            EXPECT_TRUE(behaviourOf(index)->isEmitting()) << "the emitter is not told";
            for (int32_t other = 0; other < 3; ++other) {
                if (other != index) {
                    EXPECT_EQ(trail(other).getPosition(), Vector2(-5.0f, -5.0f));
                }
            }
        }
        trails->recreateTrails();
        frame();
    }
}

TEST_F(Trails, PeerMessagesWakeMoveAndStopOnlyTheirTrail)
{
    placeCharacter(0, Vector2(1.0f, 1.0f));
    placeCharacter(1, Vector2(2.0f, 2.0f));
    // In a single-player game no trail is steered by a local stick, so the changes below come from
    // the messages.
    game.setPlayMenuFlag(true);
    frame();
    const float nan = std::nanf("");
    // The rows build on each other: an ignored message must leave the state of the row before, so
    // their order matters. A bad position keeps trail 1 awake at (9, 8). The rows for -1 and 3
    // carry no position, so they would put trail 1 to sleep if their index were mapped onto it.
    const struct
    {
        const char* what;
        int32_t index;
        bool hasPosition;
        Vector2 position;
        bool active;
        Vector2 expected;
    } cases[] = {
        {"an active message wakes the trail at the position", 1, true, Vector2(7.0f, 8.0f), true,
         Vector2(7.0f, 8.0f)},
        {"and moves it", 1, true, Vector2(9.0f, 8.0f), true, Vector2(9.0f, 8.0f)},
        {"a position that is not a number", 1, true, Vector2(nan, 1.0f), true, Vector2(9.0f, 8.0f)},
        {"an infinite position", 1, true, Vector2(1.0f, -kInf), true, Vector2(9.0f, 8.0f)},
        {"no trail of index 4", 4, true, Vector2(3.0f, 3.0f), true, Vector2(9.0f, 8.0f)},
        {"no trail of index -1", -1, false, Vector2(), true, Vector2(9.0f, 8.0f)},
        {"no trail of index 3", 3, false, Vector2(), true, Vector2(9.0f, 8.0f)},
        {"an inactive message puts it to sleep", 1, false, Vector2(), false, Vector2(9.0f, 8.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrailPacket packet;
        // The fields are set directly, so out-of-range indices and non-finite numbers reach
        // applyTrailPacket as they stand.
        packet.characterIndex = c.index;
        packet.hasPosition = c.hasPosition;
        packet.position = c.position;
        trails->applyTrailPacket(packet);
        EXPECT_EQ(trail(1).isActive(), c.active);
        EXPECT_EQ(behaviourOf(1)->isEmitting(), c.active);
        EXPECT_EQ(trail(1).getPosition(), c.expected);
        EXPECT_FALSE(trail(0).isActive());
        EXPECT_FALSE(trail(2).isActive());
    }
    game.setPlayMenuFlag(false);
}

// The manager deletes emitters on its own (clear, debug switch); the trail must then hold none, and
// everything it does afterwards must not touch the deleted one.
TEST_F(Trails, EveryWayTheManagerDeletesAnEmitterLeavesTheTrailsWithout)
{
    const struct
    {
        const char* what;
        void (*remove)(ParticleManager&);
    } cases[] = {
        {"clear", [](ParticleManager& m) { m.clear(); }},
        {"DEBUGGING_DISABLE_PARTICLES",
         [](ParticleManager& m) {
             const bool disable = DEBUGGING_DISABLE_PARTICLES;
             const bool allOff = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
             DEBUGGING_DISABLE_PARTICLES = true;
             DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
             // A single update with the switch on makes the manager drop its emitters. The old
             // values return right after it, so the frames that follow can create and run emitters
             // again.
             m.update(kFrame);
             DEBUGGING_DISABLE_PARTICLES = disable;
             DEBUGGING_DISABLE_ALL_DEBUG_STUFF = allOff;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trails = std::make_unique<TrailManager>(&factory);
        placeCharacter(0, Vector2(1.0f, 1.0f));
        placeCharacter(1, Vector2(2.0f, 2.0f));
        steer(0, 1.0f, 0.0f);
        frame();
        frame();
        ASSERT_NE(trail(0).getEmitter(), nullptr);
        c.remove(manager);
        EXPECT_TRUE(manager.getEmitters().empty());
        // A trail hands out a raw pointer to an emitter that the manager deletes, so the pointer
        // has to be cleared at that moment or later frames would use freed memory. Trail 2 has no
        // character and held no emitter to begin with.
        for (int32_t index = 0; index < 3; ++index) {
            EXPECT_EQ(trail(index).getEmitter(), nullptr);
        }
        // Waking, sleeping, the peer's messages and the reset all run without the emitter.
        for (int32_t f = 0; f < 240; ++f) {
            frame();
        }
        TrailPacket packet;
        // A message without a position puts trail 1 to sleep, which is the path that would tell
        // its emitter to stop.
        packet.setCharacterOnly(1);
        trails->applyTrailPacket(packet);
        trails->resetNextTrail();
        trails->recreateTrails();
        // Rebuilding alone makes no emitters; they appear in the frame that sets the new trails
        // up.
        frame();
        EXPECT_EQ(manager.getEmitters().size(), 2u) << "the new trails make new emitters";
    }

    // The border sweep keeps the trails' emitters, which stand at the origin outside this level.
    level.left = 1000;
    level.right = 1100;
    manager.removeEmittersOutsideLevel();
    EXPECT_EQ(manager.getEmitters().size(), 2u);
    EXPECT_EQ(trail(0).getEmitter(), manager.getEmitters()[0]);
}

TEST_F(Trails, RebuildingOrDeletingTheTrailsTakesTheirEmittersOutOfTheManager)
{
    placeCharacter(0, Vector2(1.0f, 1.0f));
    placeCharacter(1, Vector2(2.0f, 2.0f));
    frame();
    // An emitter of no trail, which neither the rebuild nor the deletion may touch.
    ParticleEmitter* other = factory.createTrail(0, 0, 2);
    // The extra emitter names trail 2, but no trail holds it, as slot 2 has no character. Removal
    // therefore has to go by the emitter a trail holds and not by the trail index.
    ASSERT_EQ(manager.getEmitters().size(), 3u);
    trails->recreateTrails();
    ASSERT_EQ(manager.getEmitters().size(), 1u);
    EXPECT_EQ(manager.getEmitters()[0], other);
    EXPECT_FALSE(trail(0).isSetUp());
    frame();
    EXPECT_EQ(manager.getEmitters().size(), 3u);
    // The reset in TearDown later finds an empty pointer and does nothing. The current manager has
    // to be null from here on, or a caller would reach the deleted one.
    trails.reset();
    ASSERT_EQ(manager.getEmitters().size(), 1u);
    EXPECT_EQ(manager.getEmitters()[0], other);
    EXPECT_EQ(TrailManager::getCurrent(), nullptr);
}
