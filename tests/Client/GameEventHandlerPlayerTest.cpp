/*
 * Checks how GameEventHandler turns character events into controller pulses, sounds, blinks,
 * particle bursts and changes to the server's characters. SetUp makes two client characters, one
 * for slot 0 and one for slot 1, and the packets then name a character by runtime id or, for a
 * real death, by character index. Input, sound, particles and server are shared by all cases of a
 * test, so a case takes a snapshot or clears them before it counts anything. Server characters are
 * looked up after flushPending, which settles what the handler added and removed.
 */
#include "Client/GameEventHandler.h"

#include "ClientTestSupport.h"

#include "../Networking/RecordingNetClient.h"

#include "Application/InputManager.h"
#include "Application/SFXSystem.h"
#include "Client/Client.h"
#include "Client/ClientInhabitant.h"
#include "Client/ClientTuk.h"
#include "Client/EyeBlinker.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Foundation/Constants.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Foundation/Timer.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Presentation/Camera.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerTuk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Pim has character index 0 and Lox index 1, so their pulses are looked for in slots 0 and 1. The
// id 999 used further down belongs to no object.
constexpr uint32_t kPimId = 41;
constexpr uint32_t kLoxId = 42;

// A palette swatch, column and row.
struct Swatch {
    int32_t column;
    int32_t row;
};

// The motor levels of a pulse once it has started.
struct Levels {
    float smallMotor = 0.0f;
    float largeMotor = 0.0f;
};

class GameEventHandlerPlayers : public ClientTest::ClientWorld
{
protected:
    void SetUp() override
    {
        ClientTest::ClientWorld::SetUp();
        manager = std::make_unique<NetworkManager>(std::make_unique<RecordingNetClient>());
        handler = std::make_unique<GameEventHandler>(*manager);
        // A fatal failure in SetUp keeps the test body from running, so the tests can take both
        // characters for granted.
        ASSERT_NE(applyTuk(kPimId, 0, Vector2(10.0f, 20.0f)), nullptr);
        ASSERT_NE(applyTuk(kLoxId, 1, Vector2(30.0f, 20.0f)), nullptr);
        snapshot();
    }

    // Pulses are counted from here on.
    void snapshot()
    {
        // The input manager is a singleton and may still hold pulses from earlier tests or cases,
        // so the tests compare sizes with these and never expect an empty list.
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            before[size_t(slot)] = vibrationsOf(slot).size();
        }
    }

    static const std::vector<Vibration>& vibrationsOf(int32_t slot)
    {
        return InputManager::getInstance().getPlayerVibrations(slot).getVibrations();
    }

    // The one pulse added to the slot by the test, or none; a second one fails the test.
    std::optional<Levels> pulseOf(int32_t slot) const
    {
        const std::vector<Vibration>& all = vibrationsOf(slot);
        // The difference is unsigned: a list that had become shorter would wrap round to a huge
        // number and fail the check below too.
        const size_t added = all.size() - before[size_t(slot)];
        EXPECT_LE(added, 1u) << "slot " << slot;
        if (added == 0) {
            return std::nullopt;
        }
        // This is a copy, so moving it on by a hundredth of a second starts the pulse for reading
        // and leaves the input manager's own one untouched.
        Vibration pulse = all.back();
        pulse.update(0.01f, slot);
        // The left level is read as the small motor and the right level as the large one.
        return Levels{pulse.getLeftLevel(), pulse.getRightLevel()};
    }

    // Members are destroyed in reverse order: the handler first, then the manager it was built on,
    // then this.
    ServerWorld server;
    std::unique_ptr<NetworkManager> manager;
    std::unique_ptr<GameEventHandler> handler;
    std::array<size_t, InputManager::kSlotCount> before{};
};

// The force counts by its size over 180, whatever its sign: 360 gives 2.0 times the multiplier and
// -90 gives 0.5 times. The first case would read 1.0 if the value were clamped.
TEST_F(GameEventHandlerPlayers, TikTakLaunchVibratesByItsForceUnclamped)
{
    const struct {
        float force;
        float largeMotor;
    } cases[] = {{360.0f, 2.0f * VIBRATION_TIKTAK_LM_MULTIPLIER},
                 {-90.0f, 0.5f * VIBRATION_TIKTAK_LM_MULTIPLIER}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.force);
        // Without a new snapshot the second case would count the first one's pulse as its own, and
        // pulseOf would fail on two.
        snapshot();
        LaunchedFromTiktakPacket launched;
        launched.runtimeId = kLoxId;
        launched.force = c.force;
        handler->handleLaunchedFromTiktak(launched);
        EXPECT_FALSE(pulseOf(0).has_value());
        const std::optional<Levels> pulse = pulseOf(1);
        ASSERT_TRUE(pulse.has_value());
        EXPECT_FLOAT_EQ(pulse->largeMotor, c.largeMotor);
        EXPECT_FLOAT_EQ(pulse->smallMotor, 0.0f);
    }
}

// A landing splashes, in the swatch of the tile under it, and vibrates a character only above the
// splash force; a character hears its landing above SFX_TUK_LAND_SPEED_MIN, a bouncer its bounce from
// SFX_ENEMY_BOUNCE_FORCE_MIN on.
TEST_F(GameEventHandlerPlayers, HardLandingSplashesVibratesAndSoundsByForceAndObject)
{
    // No client bouncer class exists: a client object of the bouncer's type answers for one.
    constexpr uint32_t kBouncerId = 43;
    ClientTuk* bouncer = applyTuk(kBouncerId, 0, Vector2(60.0f, 20.0f));
    ASSERT_NE(bouncer, nullptr);
    bouncer->setObjectType(ObjectType::Bouncer);
    const Swatch loxGate{PALETTES_COORDINATE_LOXGATE_X, PALETTES_COORDINATE_LOXGATE_Y};
    const Swatch tiktak{PALETTES_COORDINATE_TIKTAK_X, PALETTES_COORDINATE_TIKTAK_Y};
    const Swatch split{PALETTES_COORDINATE_SPLIT_X, PALETTES_COORDINATE_SPLIT_Y};
    // The rows sit on both sides of each limit. A landing of 110.0 neither splashes nor vibrates
    // while 110.5 does both, so the splash limit itself is excluded. A bounce of 20.0 is heard and
    // 19.9 is not, so the bounce limit is included. Tile kinds 6, 3 and 0 pick the three swatches,
    // and id 999 gives nothing at all even at full force.
    const struct {
        uint32_t runtimeId;
        float force;
        int32_t tileKind;
        bool vibrates;
        // The one sound played, or null.
        const std::string* sound;
        std::optional<Swatch> splash;
    } cases[] = {
        {kPimId, 110.0f, 6, false, &SFX_TUK_LAND, std::nullopt},
        {kPimId, 110.5f, 6, true, &SFX_TUK_LAND, loxGate},
        {kPimId, 5.0f, 6, false, nullptr, std::nullopt},
        {kLoxId, 200.0f, 6, true, &SFX_TUK_LAND, loxGate},
        {kLoxId, 200.0f, 3, true, &SFX_TUK_LAND, tiktak},
        {kLoxId, 200.0f, 0, true, &SFX_TUK_LAND, split},
        {kBouncerId, 20.0f, 0, false, &SFX_ENEMY_BOUNCE, std::nullopt},
        {kBouncerId, 19.9f, 0, false, nullptr, std::nullopt},
        {kBouncerId, 200.0f, 6, false, &SFX_ENEMY_BOUNCE, loxGate},
        {999, 200.0f, 6, false, nullptr, std::nullopt},
    };
    SFXSystem& sounds = *Client::getInstance().getSFXSystem();
    ParticleManager& emitters = *Client::getInstance().getParticleManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.runtimeId << " force " << c.force << " tile " << c.tileKind);
        snapshot();
        // Sounds and emitters of the row before would otherwise be counted for this one, since
        // both systems live through the whole loop.
        sounds.clearPlayedThisFrame();
        emitters.clear();
        HardLandingPacket landing;
        landing.runtimeId = c.runtimeId;
        landing.force = c.force;
        landing.tileKind = c.tileKind;
        landing.gravitySign = 1.0f;
        // The gate's span matters for the rows on a gate tile, which get a second splash along it.
        landing.gateLeft = 40;
        landing.gateRight = 44;
        handler->handleHardLanding(landing);
        // Everything except Lox is checked in slot 0, including the bouncer and the unknown id,
        // which must leave it without a pulse.
        const int32_t slot = c.runtimeId == kLoxId ? 1 : 0;
        const std::optional<Levels> pulse = pulseOf(slot);
        ASSERT_EQ(pulse.has_value(), c.vibrates);
        if (pulse) {
            EXPECT_FLOAT_EQ(pulse->largeMotor, VIBRATION_LANDED_HARD_LM_INTENSITY);
        }
        // The addresses are compared, not the texts. With a null in the row neither address
        // matches, so both sounds must have stayed silent.
        for (const std::string* sound : {&SFX_TUK_LAND, &SFX_ENEMY_BOUNCE}) {
            EXPECT_EQ(sounds.wasPlayedThisFrame(*sound), sound == c.sound) << *sound;
        }
        // The landing splash comes first; on a gate a splash along the gate's span follows it, in
        // the same swatch.
        const bool onGate = c.tileKind == 5 || c.tileKind == 6;
        // No splash expected gives 0, a gate gives 2 and any other tile gives 1. The count is
        // asserted first, so the loop below cannot pass just because there was nothing to look at.
        const size_t splashes = !c.splash ? 0 : onGate ? 2 : 1;
        ASSERT_EQ(emitters.getEmitters().size(), splashes);
        for (const ParticleEmitter* splash : emitters.getEmitters()) {
            EXPECT_EQ(splash->getPaletteColumn(), c.splash->column);
            EXPECT_EQ(splash->getPaletteRow(), c.splash->row);
        }
    }
}

// Entering a bubble plays the enter sound, also for a secret man's way back, which names no level.
TEST_F(GameEventHandlerPlayers, EnteringABubblePlaysTheEnterSound)
{
    // No level in play: the fixture's level stands in by address only.
    level.level = nullptr;
    SFXSystem& sounds = *Client::getInstance().getSFXSystem();
    sounds.clearPlayedThisFrame();
    LevelMenBubbleEnteredMessage back;
    // The number -1 is the message that names no level; the sound must play for it all the same.
    back.levelNumber = -1;
    back.kind = 3;
    handler->handleLevelMenBubbleEntered(back);
    EXPECT_TRUE(sounds.wasPlayedThisFrame(SFX_LEVEL_ENTER));
    // Input control is held by the shared input manager, so it is released here and does not reach
    // into the next test.
    InputManager::getInstance().releaseControl();
}

// Lox's client object serves as the fin, since the handler needs an object that exists under
// finId. The force is scaled by 120: 60 gives half the multiplier.
TEST_F(GameEventHandlerPlayers, FinHitVibratesOnlyACharacterThatHitsAFinThatExists)
{
    HitFinPacket hit;
    hit.hitterId = kPimId;
    hit.finId = kLoxId;
    hit.force = 60.0f;
    handler->handleHitFin(hit);
    const std::optional<Levels> pulse = pulseOf(0);
    ASSERT_TRUE(pulse.has_value());
    EXPECT_FLOAT_EQ(pulse->largeMotor, 0.5f * VIBRATION_HIT_FIN_LM_MULTIPLIER);

    // First the fin is unknown, then the hitter. Neither may add a pulse, so slot 0 stays at the
    // one from the valid hit and slot 1 gets none.
    hit.finId = 999;
    handler->handleHitFin(hit);
    hit.hitterId = 999;
    hit.finId = kLoxId;
    handler->handleHitFin(hit);
    EXPECT_EQ(vibrationsOf(0).size(), before[0] + 1);
    EXPECT_FALSE(pulseOf(1).has_value());
}

// The fin a character hit blinks once, shut for its bumped time.
TEST_F(GameEventHandlerPlayers, AHitFinBlinksForItsBumpedTime)
{
    InhabitantPacket state;
    state.runtimeId = 555;
    state.size = 1.0f;
    state.position = Vector2(20.0f, 20.0f);
    state.facing = 1;
    // Applying a state packet makes the client's fin, the same way it would appear from the
    // network.
    state.apply(1.0f / 60.0f);
    auto* fin = dynamic_cast<ClientInhabitant*>(Client::getInstance().findObject(555));
    ASSERT_NE(fin, nullptr);
    // Checked before the hit, so that the forced blink found afterwards must come from the hit.
    EXPECT_FALSE(fin->getEyeState().getBlinker().isForced());
    HitFinPacket hit;
    hit.hitterId = kPimId;
    hit.finId = 555;
    hit.force = 30.0f;
    handler->handleHitFin(hit);
    const EyeBlinker& blinker = fin->getEyeState().getBlinker();
    EXPECT_TRUE(blinker.isForced());
    EXPECT_TRUE(blinker.isClosed());
}

TEST_F(GameEventHandlerPlayers, DeathRemovesTheServerCharacterAndVibratesItsSlotEvenWithoutOne)
{
    // Character index 1 with runtime id 77: the death packet names the index, and the id plays no
    // part in it.
    Server::getInstance().getCollection()->add(std::make_unique<TestCharacter>(nullptr, 1, 77));
    Server::getInstance().getCollection()->flushPending();
    ASSERT_NE(Server::getInstance().getFactory()->getPlayer(1), nullptr);

    // The first row removes the server character. The second repeats the same death with nobody
    // left, and the third names an index that never had a server character; both must still
    // vibrate their slot. Indices 4 and 255 must reach no slot.
    const struct {
        uint8_t characterIndex;
        bool vibrates;
    } cases[] = {{1, true}, {1, true}, {2, true}, {4, false}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.characterIndex));
        snapshot();
        DeathPacket death;
        death.characterIndex = c.characterIndex;
        handler->handleDeath(death);
        // The removal takes effect at the flush, so the lookup has to come after it.
        Server::getInstance().getCollection()->flushPending();
        EXPECT_EQ(Server::getInstance().getFactory()->getPlayer(1), nullptr);
        // Every slot is looked at, so a pulse in the wrong one fails as surely as a missing one.
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            const bool expected = c.vibrates && slot == c.characterIndex;
            EXPECT_EQ(pulseOf(slot).has_value(), expected) << "slot " << slot;
        }
    }
}

TEST_F(GameEventHandlerPlayers, DeathLikeEventsVibrateTheCharactersSlot)
{
    FakeDeathPacket fake;
    fake.runtimeId = kLoxId;
    handler->handleFakeDeath(fake);
    std::optional<Levels> pulse = pulseOf(1);
    ASSERT_TRUE(pulse.has_value());
    // This pulse is at its full level after the hundredth of a second pulseOf gives it, unlike the
    // waiting one below, which is still rising.
    EXPECT_FLOAT_EQ(pulse->largeMotor, VIBRATION_DEATH_LM_INTENSITY);

    AwaitingDeathPacket waiting;
    waiting.runtimeId = kPimId;
    handler->handleAwaitingDeath(waiting);
    pulse = pulseOf(0);
    ASSERT_TRUE(pulse.has_value());
    // Still fading in over GAME_TIME_TO_DEATH.
    EXPECT_GT(pulse->largeMotor, 0.0f);
    EXPECT_LT(pulse->largeMotor, VIBRATION_WAITING_DEATH_LM_INTENSITY);

    AttemptJumpTikTakPacket attempt;
    attempt.runtimeId = kPimId;
    // From here the two death-like packets name nobody, while the jump attempt still names Pim.
    fake.runtimeId = 999;
    waiting.runtimeId = 999;
    handler->handleFakeDeath(fake);
    handler->handleAwaitingDeath(waiting);
    handler->handleAttemptJumpTikTak(attempt);
    // Slot 0 holds the waiting pulse and the one of the jump attempt, slot 1 the shown death. The
    // sizes are compared directly because pulseOf accepts no more than one new pulse.
    EXPECT_EQ(vibrationsOf(0).size(), before[0] + 2);
    EXPECT_EQ(vibrationsOf(1).size(), before[1] + 1);
}

// Each event blinks the eyes of the character it names for its own length; a hard landing too soft
// to splash, a fin hit with the body and an id of no character blink none.
TEST_F(GameEventHandlerPlayers, CharacterEventsBlinkForTheirOwnLength)
{
    // Each event takes the id as a parameter, so that the loop can send it once to a real
    // character and once to an id nobody has.
    const struct {
        const char* name;
        std::function<void(GameEventHandler&, uint32_t)> event;
        // 0: no blink.
        float length;
    } cases[] = {
        {"launched",
         [](GameEventHandler& h, uint32_t id) {
             LaunchedFromTiktakPacket m;
             m.runtimeId = id;
             m.force = 90.0f;
             h.handleLaunchedFromTiktak(m);
         },
         EYES_BLINK_HAS_LAUNCHED_FROM_TIKTAK_DURATION},
        {"landed hard",
         [](GameEventHandler& h, uint32_t id) {
             HardLandingPacket m;
             m.runtimeId = id;
             m.force = 150.0f;
             h.handleHardLanding(m);
         },
         EYES_BLINK_HAS_LANDED_HARD_DURATION},
        {"landed at the splash force",
         [](GameEventHandler& h, uint32_t id) {
             HardLandingPacket m;
             m.runtimeId = id;
             // Exactly the limit, which does not count as hard enough: the force has to be above
             // it, as it is in the row before.
             m.force = PARTICLE_LANDINGSHPLUTTER_LANDING_FORCE_MIN_TRIGGER;
             h.handleHardLanding(m);
         },
         0.0f},
        {"bumped",
         [](GameEventHandler& h, uint32_t id) {
             BumpedPacket m;
             m.runtimeId = id;
             m.force = 60.0f;
             h.handleBumped(m);
         },
         EYES_BLINK_HAS_BUMPED_HEAD_DURATION},
        {"landed upon",
         [](GameEventHandler& h, uint32_t id) {
             LandedUponPacket m;
             m.runtimeId = id;
             h.handleLandedUpon(m);
         },
         EYES_BLINK_HAS_BEEN_LANDED_UPON_DURATION},
        {"lifting",
         [](GameEventHandler& h, uint32_t id) {
             JumpedWithBurdenPacket m;
             m.runtimeId = id;
             h.handleJumpedWithBurden(m);
         },
         EYES_BLINK_HAS_BURDEN_WHILE_LIFTING_DURATION},
        {"headed a fin",
         [](GameEventHandler& h, uint32_t id) {
             HitFinPacket m;
             m.hitterId = id;
             m.finId = kLoxId;
             // This flag is what separates the two fin hits: with it the character blinks, and
             // without it, two rows on, the same hit leaves the eyes alone.
             m.headed = true;
             h.handleHitFin(m);
         },
         EYES_BLINK_HAS_HEADED_FIN_DURATION},
        {"hit a fin with the body",
         [](GameEventHandler& h, uint32_t id) {
             HitFinPacket m;
             m.hitterId = id;
             m.finId = kLoxId;
             h.handleHitFin(m);
         },
         0.0f},
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new character under a new id, counting from 101, because a blink forced
        // by the case before would still be running on a shared one.
        ClientTuk* character = applyTuk(++id, 0, Vector2(50.0f, 20.0f));
        ASSERT_NE(character, nullptr);
        c.event(*handler, id);
        const EyeBlinker& blinker = character->getEyeState().getBlinker();
        EXPECT_EQ(blinker.isForced(), c.length > 0.0f);
        if (c.length > 0.0f) {
            EXPECT_TRUE(blinker.isClosed());
            // The duration tells the events apart; that the eyes are shut would look the same for
            // all of them.
            EXPECT_FLOAT_EQ(blinker.getTimer().getDuration(), c.length);
        }
        // An id of no character changes nothing and does not fail.
        c.event(*handler, 999);
    }
}

// A movement event sets the eye flags of that frame: moving restarts the input count and, faster
// than 1 sideways, stops the routine; airborne keeps the eyes open unless the character falls
// faster than the threshold towards its own floor without fresh input, which shuts them.
TEST_F(GameEventHandlerPlayers, MovementSetsTheEyeFlagsOfTheFrame)
{
    // The speeds sit around two limits. Sideways, 5.0 stops the routine and 0.5 leaves it running.
    // Falling, 100 shuts the eyes and exactly 90 does not. On the mirrored side the floor lies the
    // other way, so +100 is a rise and -100 the fall that shuts them. The last row falls just as
    // fast, but its movement counts as fresh input and keeps the eyes open.
    const struct {
        const char* name;
        bool moving;
        bool airborne;
        Vector2 velocity;
        // Tile kind under the character: 0 on the mirrored side.
        int32_t side;
        bool routineOn;
        bool inputRestarted;
        // Checked only where the flags move the eyes.
        std::optional<bool> shut;
    } cases[] = {
        {"walking", true, false, {5.0f, 0.0f}, 1, false, true, false},
        {"nudging", true, false, {0.5f, 0.0f}, 1, true, true, std::nullopt},
        {"falling fast", false, true, {0.0f, 100.0f}, 1, false, false, true},
        {"falling at the threshold", false, true, {0.0f, 90.0f}, 1, false, false, false},
        {"rising on the mirrored side", false, true, {0.0f, 100.0f}, 0, false, false, false},
        {"falling fast on the mirrored side", false, true, {0.0f, -100.0f}, 0, false, false, true},
        {"falling fast with fresh input", true, true, {0.0f, 100.0f}, 1, false, true, false},
    };
    uint32_t id = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The side is captured by value, so the level's callback does not depend on the loop's
        // variable.
        level.tileKind = [side = c.side](float, float) { return side; };
        ClientTuk* character = applyTuk(++id, 0, Vector2(50.0f, 20.0f), c.velocity, c.airborne);
        ASSERT_NE(character, nullptr);
        PlayerEyeState& eyes = character->getEyeState();
        const float idleBefore = eyes.getBlinker().getIdleTime();
        // The idle time must already be past the limit. Otherwise every fall would look like one
        // with fresh input and no row could shut the eyes.
        ASSERT_GT(idleBefore, EYES_BLINK_PLAYER_INPUT_THRESHOLD_FALLING);
        MovementPacket movement;
        movement.runtimeId = id;
        movement.moving = c.moving;
        movement.airborne = c.airborne;
        handler->handleMovement(movement);
        // Read before the eyes are updated, while a restarted count still stands at exactly zero.
        EXPECT_EQ(eyes.getBlinker().getIdleTime() == 0.0f, c.inputRestarted);
        // The handler only sets flags; the update is what turns them into the routine state and
        // the shown eyes checked below.
        eyes.update(0.01f);
        EXPECT_EQ(eyes.getBlinker().isRoutineEnabled(), c.routineOn);
        if (c.shut) {
            EXPECT_EQ(character->getEyes()->isShownClosed(), *c.shut);
        }
    }
}

// A death's burst takes the swatch of the character index, a shown death Pim's for Pim and Lox's
// otherwise, and holds the preset's particles times the weight.
TEST_F(GameEventHandlerPlayers, DeathBurstsTakeTheCharactersSwatch)
{
    // A real death names a character index and needs no object, so Wuz can die here though no such
    // character was made. A shown death names a runtime id and has to find the client object to
    // choose between the two swatches.
    ParticleManager& emitters = *Client::getInstance().getParticleManager();
    const struct {
        const char* name;
        std::function<void(GameEventHandler&)> event;
        int32_t column;
    } cases[] = {
        {"Lox dies",
         [](GameEventHandler& h) {
             DeathPacket m;
             m.characterIndex = 1;
             m.weight = 0.5f;
             h.handleDeath(m);
         },
         PALETTES_COORDINATE_LOX_X},
        {"Wuz dies",
         [](GameEventHandler& h) {
             DeathPacket m;
             m.characterIndex = 2;
             m.weight = 0.5f;
             h.handleDeath(m);
         },
         PALETTES_COORDINATE_WUZ_X},
        {"Pim dies for show",
         [](GameEventHandler& h) {
             FakeDeathPacket m;
             m.runtimeId = kPimId;
             m.mass = 0.5f;
             h.handleFakeDeath(m);
         },
         PALETTES_COORDINATE_PIM_X},
        {"Lox dies for show",
         [](GameEventHandler& h) {
             FakeDeathPacket m;
             m.runtimeId = kLoxId;
             m.mass = 0.5f;
             h.handleFakeDeath(m);
         },
         PALETTES_COORDINATE_LOX_X},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emitters.clear();
        c.event(*handler);
        ASSERT_EQ(emitters.getEmitters().size(), 1u);
        const ParticleEmitter& burst = *emitters.getEmitters().front();
        EXPECT_EQ(burst.getPaletteColumn(), c.column);
        EXPECT_EQ(burst.getPaletteRow(), PALETTES_COORDINATE_TUK_Y);
        // The weight and mass are 0.5 in each row, so half of the preset's particles are expected.
        EXPECT_EQ(burst.getParticleCount(), uint32_t(PARTICLE_PLAYERDEATH_COUNT / 2));
    }
    emitters.clear();
    // With no object under the id there is no character to take a swatch from, and no burst may
    // appear.
    FakeDeathPacket missing;
    missing.runtimeId = 999;
    missing.mass = 0.5f;
    handler->handleFakeDeath(missing);
    EXPECT_TRUE(emitters.getEmitters().empty());
}

// A respawn replaces Pim and Lox, never Wuz, with characters of the message's ids and positions,
// local or not by the play mode, the machine's role and the host character; the camera goes to the
// level's respawn point for Pim's position unless the message keeps it.
TEST_F(GameEventHandlerPlayers, RespawnRecreatesTheCharactersByModeAndRole)
{
    constexpr int32_t kWuzId = 60;
    // Offline both characters are local, and a second id of -1 means there is no Lox. Online Lox
    // is made even without an id, and each machine controls one of the two: the host the one named
    // by the host byte, the guest the other. With the host playing Lox, the guest's Pim is the
    // local one.
    const struct {
        const char* name;
        int32_t mode;
        bool guest;
        uint8_t host;
        int32_t secondId;
        // Pim's and Lox's local flags; no Lox when loxLocal is empty.
        bool pimLocal;
        std::optional<bool> loxLocal;
    } cases[] = {
        {"local, Pim alone", 0, false, 0, -1, true, std::nullopt},
        {"local, both", 0, false, 0, 52, true, true},
        {"online host", 1, false, 0, 52, true, false},
        {"online host without a second id", 1, false, 0, -1, true, false},
        {"online guest", 1, true, 0, 52, false, true},
        {"online host playing Lox", 1, false, 1, 52, false, true},
        {"online guest while the host plays Lox", 1, true, 1, 52, true, false},
    };
    // The answer depends on the position asked about: for Pim's (100, 20) it is (95, 30), which
    // the camera check below expects. Asking with Lox's position would give (105, 30).
    level.respawnAt = [](const Vector2& near, int32_t) { return Vector2(near.x - 5.0f, 30.0f); };
    ServerObjectCollection& collection = *Server::getInstance().getCollection();
    ServerObjectFactory& factory = *Server::getInstance().getFactory();
    // Wuz is added once and has to come through all the respawns under the same id.
    collection.add(std::make_unique<TestCharacter>(nullptr, 2, kWuzId));
    int32_t nextId = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network.mode = c.mode;
        network.guest = c.guest;
        // The old pair gets new ids in each case, 71 and 72 in the first, all different from 51
        // and 52. Finding 51 afterwards therefore proves that the character was replaced and not
        // kept.
        collection.add(std::make_unique<TestCharacter>(nullptr, 0, ++nextId));
        collection.add(std::make_unique<TestCharacter>(nullptr, 1, ++nextId));
        collection.flushPending();
        RespawnPacket respawn;
        respawn.pimPosition = Vector2(100.0f, 20.0f);
        respawn.loxPosition = Vector2(110.0f, 25.0f);
        respawn.pim = 51;
        respawn.lox = c.secondId;
        respawn.hostCharacter = c.host;
        handler->handleRespawn(respawn);
        collection.flushPending();

        auto* pim = dynamic_cast<ServerTuk*>(factory.getPlayer(0));
        ASSERT_NE(pim, nullptr);
        EXPECT_EQ(pim->getRuntimeId(), 51);
        EXPECT_EQ(pim->isLocal(), c.pimLocal);
        EXPECT_FLOAT_EQ(pim->getBox()->getPosition().x, 100.0f);
        auto* lox = dynamic_cast<ServerTuk*>(factory.getPlayer(1));
        // Fatal on a mismatch, because the flag read below exists just in the rows that expect a
        // Lox.
        ASSERT_EQ(lox != nullptr, c.loxLocal.has_value());
        if (lox != nullptr) {
            EXPECT_EQ(lox->isLocal(), *c.loxLocal);
            EXPECT_FLOAT_EQ(lox->getBox()->getPosition().y, 25.0f);
            // Without an id in the message the test leaves open which one Lox gets.
            if (c.secondId != -1) {
                EXPECT_EQ(lox->getRuntimeId(), c.secondId);
            }
        }
        ASSERT_NE(factory.getPlayer(2), nullptr);
        EXPECT_EQ(factory.getPlayer(2)->getRuntimeId(), kWuzId);
        EXPECT_EQ(Client::getInstance().getCamera()->getPosition(), Vector2(95.0f, 30.0f));

        // The next respawn replaces these.
        collection.removeByRuntimeId(pim->getRuntimeId());
        if (lox != nullptr) {
            collection.removeByRuntimeId(lox->getRuntimeId());
        }
        // Back to the origin, so that the next case has to move the camera itself and the respawn
        // below can show that it leaves it alone.
        Client::getInstance().getCamera()->setPosition(Vector2());
    }

    network.mode = 0;
    RespawnPacket keep;
    // No Lox id is set, and the last check of this test relies on that: player 1 must be missing
    // at the end.
    keep.pim = 53;
    keep.pimPosition = Vector2(100.0f, 20.0f);
    keep.keepCamera = true;
    handler->handleRespawn(keep);
    collection.flushPending();
    ASSERT_NE(factory.getPlayer(0), nullptr);
    EXPECT_EQ(factory.getPlayer(0)->getRuntimeId(), 53);
    EXPECT_EQ(Client::getInstance().getCamera()->getPosition(), Vector2());

    // Without a level in play (a peer's message while loading) nothing changes.
    level.level = nullptr;
    RespawnPacket early;
    // Neither id is in use. If the message were applied in spite of the missing level, Pim would
    // become 54 and a Lox would appear.
    early.pim = 54;
    early.lox = 55;
    handler->handleRespawn(early);
    collection.flushPending();
    ASSERT_NE(factory.getPlayer(0), nullptr);
    EXPECT_EQ(factory.getPlayer(0)->getRuntimeId(), 53);
    EXPECT_EQ(factory.getPlayer(1), nullptr);
}


// Under loss the peer's respawns and deaths can arrive together and are applied in one frame, before
// the flush that lets the first respawn's characters join the world. Each removal still takes the
// character the peer had removed at that point, so the world ends with the characters of the peer's
// last respawn only (and Wuz), never with an earlier pair left behind.
TEST_F(GameEventHandlerPlayers, RespawnsAndDeathsOfOneFrameLeaveOnlyTheCharactersTheLastOneMade)
{
    // Left out of the collected ids below and checked for separately, since no step in the table
    // may remove this character.
    constexpr int32_t kWuzId = 60;
    struct Step {
        // A respawn of (Pim's id, Lox's id), or the death of a character index when pim is -1.
        int32_t pim;
        int32_t lox;
        uint8_t dies;
    };
    const auto respawn = [](int32_t pim, int32_t lox) { return Step{pim, lox, 0}; };
    const auto death = [](uint8_t index) { return Step{-1, -1, index}; };
    const struct {
        const char* name;
        // Each case starts with 71 and 72 in the world. With two respawns the second has to remove
        // 81 and 82 while they are still waiting to join. After one respawn and Pim's death, the
        // death has to take the waiting 81 and not the old 71, which leaves 82.
        std::vector<Step> steps;
        std::vector<int32_t> left;
    } cases[] = {
        {"one respawn", {respawn(81, 82)}, {81, 82}},
        {"two respawns", {respawn(81, 82), respawn(91, 92)}, {91, 92}},
        {"a respawn, both deaths, the next respawn",
         {respawn(81, 82), death(0), death(1), respawn(91, 92)}, {91, 92}},
        {"a respawn and Pim's death", {respawn(81, 82), death(0)}, {82}},
        {"both deaths, then a respawn", {death(0), death(1), respawn(81, 82)}, {81, 82}},
        {"three respawns", {respawn(81, 82), respawn(91, 92), respawn(101, 102)}, {101, 102}},
    };
    ServerObjectCollection& collection = *Server::getInstance().getCollection();
    collection.add(std::make_unique<TestCharacter>(nullptr, 2, kWuzId));
    // An online guest, the side on which a peer's respawns and deaths arrive as messages.
    network.mode = 1;
    network.guest = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        collection.add(std::make_unique<TestCharacter>(nullptr, 0, 71));
        collection.add(std::make_unique<TestCharacter>(nullptr, 1, 72));
        // The starting pair joins the world before the steps, so that the first removal has
        // characters in place to work on.
        collection.flushPending();
        // No flush may run inside this loop: the case under test is that of characters still
        // waiting when the next removal comes.
        for (const Step& step : c.steps) {
            if (step.pim == -1) {
                DeathPacket message;
                message.characterIndex = step.dies;
                handler->handleDeath(message);
            } else {
                RespawnPacket message;
                message.pim = step.pim;
                message.lox = step.lox;
                message.pimPosition = Vector2(100.0f, 20.0f);
                message.loxPosition = Vector2(110.0f, 20.0f);
                handler->handleRespawn(message);
            }
        }
        collection.flushPending();

        std::vector<int32_t> characters;
        // The whole collection is searched rather than the factory's players, because a leftover
        // pair could hide behind a lookup by character index.
        for (const ServerObject* object : collection.getObjects()) {
            if (object->getObjectType() == int32_t(ObjectType::Tuk) && object->getRuntimeId() != kWuzId) {
                characters.push_back(object->getRuntimeId());
            }
        }
        std::sort(characters.begin(), characters.end());
        EXPECT_EQ(characters, c.left);
        ASSERT_NE(Server::getInstance().getFactory()->getPlayer(2), nullptr);

        // Takes away whatever this case left, so that the next one can add 71 and 72 to a world
        // that holds Wuz alone.
        for (int32_t id : characters) {
            collection.removeByRuntimeId(id);
        }
        collection.flushPending();
    }
}

} // namespace
