/*
 * Drives a GameState through its phases with doubles in place of the level, client, server,
 * network and saves, and judges it by the phase, the fader and the recorded list of calls. A
 * request made with setLevel takes effect in later updates, some start kinds fading to black
 * first; play then goes from loading through a held black screen and a fade-in to playing, with an
 * extra wait for the other side when online. Other tests cover the lists of removed and respawned
 * objects, the secret save, the checkpoints, the event handler's lifetime and the order of
 * messages in a frame. The last test runs the state without any doubles and reads the log instead.
 * Several services are process-wide, so the order in which states, doubles and registrations come
 * and go matters throughout.
 */
#include "Play/GameState.h"

#include "Menus/ScreenFader.h"

#include "Particles/ParticleBehavior.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleManagerServices.h"

#include "Application/InputManager.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/Vector2.h"

#include "../Foundation/EngineFilesFixture.h"
#include "../Application/GameStateDoubles.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GameStateTest::Doubles;

// Runs the state's screen fader through the fade it has begun (none: nothing changes), as the popup
// stack would over the fade's length.
void finishFade(GameState& state)
{
    // One step of the full length finishes a fade in either direction. The state's phase does not
    // follow until its next update.
    state.getScreenFader().update(LEVEL_FADE_TIME);
}

class GameStateFixture : public FoundationTest::EngineFilesTest
{
protected:
    // The state's fader holds engine objects, which go before the engine does.
    void TearDown() override
    {
        // Members are destroyed after TearDown has run, which would be after the engine is gone,
        // so the state is released by hand first. From here on the reference named game is
        // dangling and must not be used.
        held.reset();
        EngineFilesTest::TearDown();
    }

    // Requests the level and updates until the phase is reached (at most 20 updates).
    void playTo(int32_t kind, int32_t wanted)
    {
        game.setLevel("w1_1.txt", kind);
        // The first update runs even if the phase already matches, because the state may still be
        // in the wanted phase from an earlier level and the new request has not been acted on yet.
        for (int i = 0; i < 20 && (i == 0 || game.getPhase() != wanted); ++i) {
            // Any fade is completed before each update, so a fading phase costs one pass of the
            // loop rather than its real duration.
            finishFade(game);
            if (game.getPhase() == kPhaseHeldBlack) {
                // The state stays black until the first player exists, so the player is supplied
                // here. When the held black phase is the one wanted, the loop normally ends before
                // this. The flag is not cleared again, so later calls on the same doubles find the
                // player already there.
                doubles.client.firstPlayer = true;
            }
            game.update(0.125f);
        }
        ASSERT_EQ(game.getPhase(), wanted);
    }

    // The place where the state writes its secret save once XDG_DATA_HOME points into the test's
    // folder.
    std::filesystem::path secretSave() const
    {
        return folder.path() / "userdata" / "pimlox" / "secretmansave.sav";
    }

    // Declared ahead of the doubles and the state, so the redirection is in place before either is
    // built and lasts until both are gone. Saves land in the temporary folder and not in the
    // user's own data.
    TestSupport::ScopedEnvironment userData{"XDG_DATA_HOME", (folder.path() / "userdata").c_str()};
    Doubles doubles;
    // An optional, so that TearDown can destroy the state at a chosen moment.
    std::optional<GameState> held{std::in_place, std::vector<uint32_t>{7, 9}};
    GameState& game = *held;
};

TEST_F(GameStateFixture, StartKindsLoadAtOnceOrFadeFirst)
{
    struct Case
    {
        int32_t kind;
        bool laterLevel;
        int32_t phaseAfterRequest;
        // The level load, the fader's state after the request, and whether a secret save is written.
        const char* load;
        ScreenFader::FadeState fader;
        bool writesSecretSave;
    };
    constexpr ScreenFader::FadeState covered = ScreenFader::COVERED;
    constexpr ScreenFader::FadeState fading = ScreenFader::FADING_TO_COLOR;
    // Kinds 0, 1 and 6 load in the first update behind a screen that is already covered; 2 to 5
    // fade first. Progress in the saves changes only what kind 1 passes to the load. Kind 3 loads
    // from the secret save, and as that file has just been removed, its call carries no level
    // names and zeros.
    const Case cases[] = {
        {0, false, kPhaseLoading, "load w1_1.txt noLimbo", covered, false},
        {1, false, kPhaseLoading, "load w1_1.txt noLimbo", covered, false},
        {1, true, kPhaseLoading, "load w1_1.txt", covered, false},
        {2, false, kPhaseFadingOut, "load w1_1.txt preloadSecond", fading, false},
        {3, false, kPhaseFadingOut, "loadSaved 0 0 0", fading, false},
        {4, false, kPhaseFadingOut, "load w1_1.txt noLimbo", fading, true},
        {5, false, kPhaseFadingOut, "load w1_1.txt noLimbo", fading, true},
        {6, false, kPhaseLoading, "load w1_1.txt noLimbo", covered, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.laterLevel ? " with progress" : ""));
        // Kinds 4 and 5 write the file, so a leftover from an earlier case would hide a missing
        // write or look like an unwanted one.
        std::filesystem::remove(secretSave());
        // Doubles are made before the state and therefore outlive it, so calls made while the
        // state is destroyed still find them.
        Doubles local;
        local.saves.laterLevel = c.laterLevel;
        // A load that takes several frames keeps the state in the loading phase long enough for
        // the checks below, which would otherwise find it a phase further on.
        local.level.loadingFrames = 3;
        GameState state({});
        state.setLevel("w1_1.txt", c.kind);
        state.update(0.125f);
        EXPECT_EQ(state.getPhase(), c.phaseAfterRequest);
        EXPECT_EQ(state.getScreenFader().getState(), c.fader);
        if (c.phaseAfterRequest == kPhaseFadingOut) {
            // The play frame runs on while the screen fades; nothing loads until it is covered.
            EXPECT_TRUE(local.calls.has("server update"));
            EXPECT_EQ(local.calls.of("load"), "");
            state.update(0.125f);
            EXPECT_EQ(state.getPhase(), kPhaseFadingOut);
            finishFade(state);
            EXPECT_TRUE(state.getScreenFader().isCovered());
            // A single controlling player is set just before the update that starts the load, to
            // show that this very update gives control back to every player.
            InputManager::getInstance().setControllingPlayer(1);
            state.update(0.125f);
            EXPECT_EQ(InputManager::getInstance().getControllingPlayer(), InputManager::kEveryPlayer);
        }
        EXPECT_EQ(state.getPhase(), kPhaseLoading);
        EXPECT_EQ(local.calls.of("load"), c.load);
        EXPECT_EQ(std::filesystem::exists(secretSave()), c.writesSecretSave);
        EXPECT_EQ(state.isPlaygroundTextShown(), c.kind == kStartPlayground);
        EXPECT_EQ(state.getStartKind(), c.kind);
    }
}

// The fader goes with its state: a state deleted while its fader is shown takes the fader off the
// popup stack, so the stack never reaches the deleted popup again.
TEST_F(GameStateFixture, AStateDeletedWhileItsFaderIsShownTakesItOffThePopupStack)
{
    // A reference to the live popup list, so the count after the inner block is the current one
    // and not a copy taken earlier.
    const PopupDisplayer& popups = StateManager::getInstance().getPopups();
    {
        GameState state({});
        state.setLevel("w1_1.txt", kStartFromHub);
        // The request alone does not show the fader; the first update starts the fade and puts it
        // on the stack.
        state.update(0.125f);
        ASSERT_EQ(state.getScreenFader().getState(), ScreenFader::FADING_TO_COLOR);
        EXPECT_TRUE(StateManager::getInstance().isPopupShown(&state.getScreenFader()));
        EXPECT_EQ(popups.getPopupCount(), 1u);
    }
    EXPECT_EQ(popups.getPopupCount(), 0u);
}

TEST_F(GameStateFixture, KindThreeAsksForDummyAndUnusableNamesAreDropped)
{
    game.setLevel("w1_1.txt", kStartBackFromSecret);
    // Coming back from the secret level takes its levels from the save, so the given name is
    // replaced.
    EXPECT_EQ(game.getRequestedLevel(), "dummy");
    GameState other({});
    // One name for each rule: a parent folder, an absolute path, an empty path part, a backslash
    // and an empty name. The plain subfolder path further down is accepted by the same state, so a
    // refusal does not block later requests.
    for (const char* name : {"../escape.txt", "/abs.txt", "a//b.txt", "bad\\name.txt", ""}) {
        SCOPED_TRACE(name);
        other.setLevel(name, kStartDeveloper);
        EXPECT_EQ(other.getRequestedLevel(), "");
    }
    other.setLevel("chunks/w0_playground.tmx", kStartPlayground);
    EXPECT_EQ(other.getRequestedLevel(), "chunks/w0_playground.tmx");
}

TEST_F(GameStateFixture, WithoutALevelTheRequestIsLoggedAndNoLevelRuns)
{
    // The level double refuses to start a load.
    doubles.level.loads = false;
    game.setLevel("w1_1.txt", kStartDeveloper);
    game.update(0.125f);
    EXPECT_EQ(game.getPhase(), kPhaseNoLevel);
    EXPECT_EQ(game.getRequestedLevel(), "");
    game.update(0.125f);
    // The load appears once although the state was updated twice: the request is dropped after the
    // failed attempt and not repeated each frame.
    EXPECT_EQ(doubles.calls.of("load"), "load w1_1.txt noLimbo");
    EXPECT_FALSE(doubles.calls.has("server update"));
}

TEST_F(GameStateFixture, ALevelThatCannotRunGoesBackToTheMenus)
{
    GameState menu({});
    StateManager::getInstance().registerState(kMenuStateId, &menu);
    // The order of the two passes matters. The recorded calls are not cleared in between, so the
    // pass that expects no dialog has to come first.
    for (bool starts : {false, true}) {
        SCOPED_TRACE(starts ? "start chunk without cells" : "no load started");
        StateManager::getInstance().registerState(kGameStateId, &game);
        StateManager::getInstance().changeState(kGameStateId);
        // A state change is only requested by changeState and carried out in the manager's next
        // update. The zero time keeps this step from advancing anything.
        StateManager::getInstance().update(0.0f);
        doubles.level.loads = starts;
        doubles.level.loadFailed = starts;
        doubles.level.loadFailure = starts ? "the chunk map content/levels/chunks/w1_1_a.tmx: no companion" : "";
        doubles.level.loadingFrames = 1;
        game.setLevel("w1_1.txt", kStartDeveloper);
        // The first update asks for the load; the others give a load that did start time to end
        // and report its failure.
        game.update(0.125f);
        game.update(0.125f);
        game.update(0.125f);
        EXPECT_EQ(game.getPhase(), kPhaseNoLevel);
        // The state has only asked for the menu so far, so one more manager update makes the
        // switch.
        StateManager::getInstance().update(0.0f);
        EXPECT_EQ(StateManager::getInstance().getCurrentStateId(), kMenuStateId);
        // A failed load says why in the error dialog; a load that never started has nothing to tell.
        EXPECT_EQ(doubles.calls.of("dialog"),
                  starts ? "dialog levelerror 8 This level cannot be played: the chunk map "
                           "content/levels/chunks/w1_1_a.tmx: no companion"
                         : "");
    }
}

TEST_F(GameStateFixture, LocalPlayStartsHeldBlackThenFadesInOnTheFirstPlayer)
{
    // One loading frame splits the start in two: the first update begins the load and the second
    // finds it done.
    doubles.level.loadingFrames = 1;
    game.setLevel("w1_1.txt", kStartFromMenu);
    game.update(0.125f);
    EXPECT_EQ(game.getPhase(), kPhaseLoading);
    game.update(0.125f);
    EXPECT_EQ(game.getPhase(), kPhaseHeldBlack);
    // The objects and the respawn are asked for as soon as the load is done, before the screen
    // opens, so the player can appear behind the black.
    EXPECT_EQ(doubles.calls.of("spawnObjects"), "spawnObjects");
    EXPECT_EQ(doubles.calls.of("queue respawn"), "queue respawn (0,110) (0,120) 1 2 0 fresh");
    // The screen stays black until the first player is there.
    EXPECT_EQ(game.getScreenFader().getState(), ScreenFader::HOLDING);
    EXPECT_TRUE(StateManager::getInstance().isPopupShown(&game.getScreenFader()));
    // Waiting has no time limit here: without a player another update changes nothing.
    game.update(0.125f);
    EXPECT_EQ(game.getPhase(), kPhaseHeldBlack);
    doubles.client.firstPlayer = true;
    game.update(0.125f);
    EXPECT_EQ(game.getPhase(), kPhaseFadingIn);
    EXPECT_EQ(game.getScreenFader().getState(), ScreenFader::FADING_FROM_COLOR);
    game.update(0.125f);
    EXPECT_EQ(game.getPhase(), kPhaseFadingIn);
    // Ending the fade does not change the phase by itself; the update after it notices and moves
    // on to playing.
    finishFade(game);
    game.update(0.125f);
    EXPECT_EQ(game.getPhase(), kPhasePlaying);
    // Local play sends no game state.
    EXPECT_EQ(doubles.calls.of("direct "), "");
}

TEST_F(GameStateFixture, HostWaitsForTheGuestsLoadingCompleteOrItsPhaseFive)
{
    // Mode 1 with state 1 is the connected case in these tests; with the guest flag left unset
    // this side is the host.
    doubles.network.mode = 1;
    doubles.network.state = 1;
    // Both ways of learning that the guest is ready run on the same state, so the second pass also
    // shows that a new level makes the host wait again.
    for (const char* path : {"message", "peer phase"}) {
        SCOPED_TRACE(path);
        playTo(kStartFromMenu, kPhaseWaitingForGuest);
        game.update(0.125f);
        EXPECT_EQ(game.getPhase(), kPhaseWaitingForGuest);
        // A peer phase other than 5 does not start the host.
        game.onGameStateMessage(4, 0, 0);
        game.update(0.125f);
        EXPECT_EQ(game.getPhase(), kPhaseWaitingForGuest);
        if (std::string(path) == "message") {
            // The message changes the phase at once, without an update.
            game.onLoadingComplete();
        } else {
            // A reported phase is only remembered here and acted on in the next update, hence the
            // extra call.
            game.onGameStateMessage(5, 0, 0);
            game.update(0.125f);
        }
        EXPECT_EQ(game.getPhase(), kPhaseHeldBlack);
        // Elsewhere the message is ignored.
        game.onLoadingComplete();
        EXPECT_EQ(game.getPhase(), kPhaseHeldBlack);
        // The remembered peer phase outlasts the level, so it is set back; a leftover 5 would end
        // the next wait before it is tested.
        game.onGameStateMessage(0, 0, 0);
    }
    EXPECT_EQ(doubles.calls.of("direct loadingComplete"), "");
}

TEST_F(GameStateFixture, GuestTellsTheHostOnceAndTakesItsCounts)
{
    doubles.network.mode = 1;
    doubles.network.state = 1;
    doubles.network.guest = true;
    game.setLevel("w1_1.txt", kStartFromMenu);
    // More updates than the start needs, so that a guest repeating its message each frame would be
    // caught by the single expected call.
    for (int i = 0; i < 4; ++i) {
        game.update(0.125f);
    }
    // The guest does not wait for the host: without a transition to close, play starts at once.
    EXPECT_EQ(game.getPhase(), kPhaseHeldBlack);
    EXPECT_EQ(doubles.calls.of("direct loadingComplete"), "direct loadingComplete");
    // The guest is not the authority: no objects, no respawn.
    EXPECT_EQ(doubles.calls.of("spawnObjects"), "");
    EXPECT_EQ(doubles.calls.of("queue"), "");
    // A local count under another chunk, put there to see whether the host's numbers replace it or
    // are added to it.
    game.getScoreHelper().addEncountered("elsewhere", 3);
    // The arguments are the phase, the collected count and the encountered count. The host's
    // totals replace all the guest had: 4 of 11 under chunk_a, and the 3 from elsewhere are gone.
    game.onGameStateMessage(7, 4, 11);
    EXPECT_EQ(game.getScoreHelper().getEncountered("chunk_a"), 11);
    EXPECT_EQ(game.getScoreHelper().getCollected("chunk_a"), 4);
    EXPECT_EQ(game.getScoreHelper().getEncountered("elsewhere"), 0);
}

TEST_F(GameStateFixture, OnlineGameStateGoesOutTwiceASecondAlsoWhileLoading)
{
    doubles.network.mode = 1;
    doubles.network.state = 1;
    // Far more frames than the test runs, so the state is still loading at the end.
    doubles.level.loadingFrames = 100;
    game.getScoreHelper().addEncountered("chunk_a", 6);
    game.setLevel("w1_1.txt", kStartDeveloper);
    // Ten updates of 0.125 make 1.25 seconds. With one message at the start and one for each full
    // half second after it, that gives three.
    for (int i = 0; i < 10; ++i) {
        game.update(0.125f);
    }
    EXPECT_EQ(game.getPhase(), kPhaseLoading);
    EXPECT_EQ(doubles.calls.of("direct "),
              "direct gameState 3 0 6 | direct gameState 3 0 6 | direct gameState 3 0 6");
}

TEST_F(GameStateFixture, OnlineBeforeTheRoomIsCompleteNothingRuns)
{
    // Only the mode is set: the session is online but not yet connected, so entering the state
    // waits for the room.
    doubles.network.mode = 1;
    game.enter();
    EXPECT_EQ(game.getPhase(), kPhaseWaitingForRoom);
    game.setLevel("w1_1.txt", kStartDeveloper);
    game.update(0.125f);
    EXPECT_EQ(game.getPhase(), kPhaseWaitingForRoom);
    EXPECT_EQ(doubles.calls.of("load"), "");
    EXPECT_EQ(doubles.calls.of("direct "), "");
    // The request made earlier has been kept. Once connected, a single update both starts the load
    // and sends the first game state.
    doubles.network.state = 1;
    game.update(0.125f);
    EXPECT_EQ(doubles.calls.of("load"), "load w1_1.txt noLimbo");
    EXPECT_EQ(doubles.calls.of("direct "), "direct gameState 4 0 0");
}

TEST_F(GameStateFixture, NetworkErrorsReturnToTheMenuWithADialogUnlessThePeerLeft)
{
    struct Case
    {
        int32_t category;
        const char* dialog;
    };
    // Category 3 is the peer leaving, which returns to the menu without a word; any other error
    // tested here brings up its text.
    const Case cases[] = {
        {3, ""},
        {1, "dialog networkerror 8 connection lost"},
    };
    GameState menu({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        // Fresh doubles for each case, so the recorded calls start empty and the dialog of one
        // case cannot count for the other.
        Doubles local;
        local.network.mode = 1;
        local.network.state = 7;
        local.network.errorCode = c.category;
        local.network.errorText = L"connection lost";
        GameState state({});
        StateManager::getInstance().registerState(kMenuStateId, &menu);
        StateManager::getInstance().registerState(kGameStateId, &state);
        StateManager::getInstance().changeState(kGameStateId);
        // The state enters and updates once.
        StateManager::getInstance().update(0.125f);
        EXPECT_EQ(local.calls.of("dialog"), c.dialog);
        // The network error is cleared in both cases, whether or not a dialog is shown.
        EXPECT_EQ(local.calls.of("clearError"), "clearError");
        StateManager::getInstance().update(0.0f);
        EXPECT_EQ(StateManager::getInstance().getCurrentStateId(), kMenuStateId);
        // The stand-in menu made its event handler from this case's services.
        menu.leave();
    }
}

TEST_F(GameStateFixture, PlayFrameExchangesMessagesInOrderAndDeletesEachOnce)
{
    struct Case
    {
        int32_t mode;
        const char* calls;
    };
    // Online, the peer's messages are applied ahead of the local ones. E1, flagged true, is
    // applied but not sent, while E2 is both applied and sent. S and S2 are separate messages,
    // each deleted right after its use. E1 and E2 appear in no delete, since clearing the outgoing
    // list disposes of them. The delayed events run last.
    const Case cases[] = {
        {0, "apply S E1 E2 | delete S | clearOutgoing E1 E2 | events update"},
        {1, "peer R1 R2 | apply R1 R2 S E1 E2 | delete S | delete R1 R2 | send S2 E2 | delete S2 | "
            "clearOutgoing E1 E2 | events update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Doubles local;
        local.network.mode = c.mode;
        local.network.state = 1;
        GameState state({});
        // Entering makes the event handler; without it the last entry of both expected lines would
        // be missing.
        state.enter();
        state.setLevel("w1_1.txt", kStartDeveloper);
        state.update(0.125f);
        // The host online starts on the guest's word.
        state.onLoadingComplete();
        ASSERT_EQ(state.getPhase(), kPhaseHeldBlack);
        local.server.events = {{"E1", true}, {"E2", false}};
        local.network.incoming = {"R1", "R2"};
        local.server.clearOutgoingMessages();
        // Cleared last, after the level start and the setup above, so the comparison covers
        // exactly one play frame.
        local.calls.lines.clear();
        state.update(0.125f);
        EXPECT_EQ(local.calls.matching({"peer", "apply", "delete", "send", "clearOutgoing", "events update"}),
                  c.calls);
    }
}

// The handler and the messages waiting in it belong to one stay in the state: made on entering,
// deleted on leaving, so nothing delayed reaches the next game; entered again without leaving, the
// state makes the new handler before it deletes the old one.
TEST_F(GameStateFixture, TheEventHandlerLivesFromEnteringTheStateToLeavingIt)
{
    EXPECT_EQ(game.getGameEventHandler(), nullptr);
    game.enter();
    ASSERT_NE(game.getGameEventHandler(), nullptr);
    game.enter();
    game.leave();
    EXPECT_EQ(game.getGameEventHandler(), nullptr);
    EXPECT_EQ(doubles.calls.matching({"events"}), "events made 1 | events made 2 | events deleted 1 | "
                                                  "events deleted 2");
    // Without a handler a frame runs no delayed work.
    playTo(kStartDeveloper, kPhaseHeldBlack);
    doubles.calls.lines.clear();
    game.update(0.125f);
    EXPECT_EQ(doubles.calls.matching({"events"}), "");

    // With no services to make a handler from, entering leaves it null, and leaving must cope with
    // having nothing to delete.
    setEventHandlerServices(nullptr);
    game.enter();
    EXPECT_EQ(game.getGameEventHandler(), nullptr);
    game.leave();
}

// A behaviour that leaves its particles where they are.
class StillBehavior final : public ParticleBehavior
{
public:
    void updateParticle(uint32_t, float, Vectormath::Aos::Vector4*, Vectormath::Aos::Vector4*) override {}
};

// The particle manager and the trails the client's world registers, with one emitter whose arrays
// keep the frame time of its last update.
struct ClientParticles
{
    // The emitter is handed to the manager and not deleted here. Its behaviour does nothing, so
    // what the test reads back from its arrays is the frame time alone.
    ClientParticles()
    {
        registerParticleServices(manager, factory);
        emitter->setBehaviour(new StillBehavior());
        manager.add(emitter);
    }
    // The services are withdrawn in the destructor's body, while the manager and the factory still
    // exist; the members go after that.
    ~ClientParticles() { unregisterParticleServices(); }
    // A copy would withdraw the services a second time and share the emitter pointer.
    ClientParticles(const ClientParticles&) = delete;
    ClientParticles& operator=(const ClientParticles&) = delete;

    ParticleManager manager;
    ParticleFactory factory{&manager};
    ParticleEmitter* emitter = new ParticleEmitter(4, "white", 0, 0);
};

TEST_F(GameStateFixture, OnlyTheClientSideSeesTheDebugTimeFactor)
{
    ClientParticles particles;
    // These are process-wide settings, so they are put back right after the one update that needs
    // them, before any check can be added that leaves the test early.
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    DEBUGGING_CLIENT_TIME_MODIFIER = 0.5f;
    playTo(kStartDeveloper, kPhaseHeldBlack);
    doubles.calls.lines.clear();
    // 0.25 seconds times the factor of 0.5 gives the 0.125 that client, level and particles must
    // each report.
    game.update(0.25f);
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
    DEBUGGING_CLIENT_TIME_MODIFIER = 1.0f;
    EXPECT_EQ(doubles.calls.of("client update"), "client update 0.125000");
    EXPECT_EQ(doubles.calls.of("level update"), "level update 0.125000");
    EXPECT_FLOAT_EQ(particles.emitter->getArrays().frameTime, 0.125f);
}

TEST_F(GameStateFixture, LevelObjectListsKeepEachIdOnce)
{
    game.addRemovedObject(ObjectId("a", 1));
    game.addRemovedObject(ObjectId("a", 1));
    // An empty id is ignored; without that it would turn up in the list compared below.
    game.addRemovedObject(ObjectId());
    game.addRemovedObject(ObjectId("b", 2));
    EXPECT_EQ(game.getRemovedIds(), (std::vector<ObjectId>{ObjectId("a", 1), ObjectId("b", 2)}));

    // An id is in at most one of the two lists: marking it as respawned takes a1 out of the
    // removed ones, leaving b2.
    game.markRespawned(ObjectId("a", 1));
    game.markRespawned(ObjectId("a", 1));
    game.markRespawned(ObjectId());
    EXPECT_EQ(game.getRemovedIds(), (std::vector<ObjectId>{ObjectId("b", 2)}));
    EXPECT_EQ(game.getRespawnedIds(), (std::vector<ObjectId>{ObjectId("a", 1)}));
    EXPECT_TRUE(game.wasRespawned(ObjectId("a", 1)));
    EXPECT_FALSE(game.wasRespawned(ObjectId()));

    // Chunk b now has an entry in each list, 2 removed and 7 respawned. Forgetting the chunk must
    // drop both and leave a1 alone.
    game.markRespawned(ObjectId("b", 7));
    game.forgetChunkObjects("b");
    EXPECT_TRUE(game.getRemovedIds().empty());
    EXPECT_EQ(game.getRespawnedIds(), (std::vector<ObjectId>{ObjectId("a", 1)}));
    game.clearLevelLists();
    EXPECT_TRUE(game.getRespawnedIds().empty());
}

TEST_F(GameStateFixture, SecretSaveRestoresRemovedObjectsCountsAndPosition)
{
    playTo(kStartFromMenu, kPhasePlaying);
    game.addRemovedObject(ObjectId("chunk_a", 3));
    game.markRespawned(ObjectId("chunk_a", 4));
    game.getScoreHelper().addEncountered("chunk_a", 12);
    // The 99 is not an amount: after this one call the restored count is 1, whereas addEncountered
    // above does add its 12.
    game.getScoreHelper().addCollected("chunk_a", 99);
    // The camera's x at the moment of leaving is what the save keeps as the return position; it is
    // checked as the respawn x at the end.
    doubles.client.camera.setPosition(Vector2(321.0f, 5.0f));
    // Starting into the secret level writes the save first and then resets the counts, so the 12
    // now exists only in the file.
    playTo(kStartIntoSecret, kPhasePlaying);
    EXPECT_TRUE(std::filesystem::exists(secretSave()));
    EXPECT_EQ(game.getScoreHelper().getEncountered("chunk_a"), 0);
    // The secret level's load dropped the normal level's chunks.
    game.forgetChunkObjects("chunk_a");

    doubles.calls.lines.clear();
    playTo(kStartBackFromSecret, kPhasePlaying);
    EXPECT_EQ(doubles.calls.of("loadSaved"), "loadSaved w1_1.txt w1_2.txt 12 2 5");
    // Object 3 was removed, so it is taken out of the freshly loaded level. Object 4 had respawned
    // and stays, being only remembered as such.
    EXPECT_EQ(doubles.calls.of("removeById"), "removeById chunk_a, object 3");
    EXPECT_TRUE(game.wasRespawned(ObjectId("chunk_a", 4)));
    EXPECT_EQ(game.getRemovedIds(), (std::vector<ObjectId>{ObjectId("chunk_a", 3)}));
    EXPECT_EQ(game.getScoreHelper().getEncountered("chunk_a"), 12);
    EXPECT_EQ(game.getScoreHelper().getCollected("chunk_a"), 1);
    EXPECT_FLOAT_EQ(game.getRespawnHelper().getRespawnX(), 321.0f);
}

// The curve is the furthest checkpoint the position has passed, in whatever order the checkpoints
// came (each totem adds its own as it first shows, the next level's possibly before this one's), and
// never less than the level's left bound.
TEST_F(GameStateFixture, EvaluateCurveTakesTheFurthestCheckpointAtOrLeftOfX)
{
    struct Case
    {
        float x;
        float lower;
        float expected;
    };
    // The result is the larger of the level's left bound and the furthest checkpoint at or left of
    // x, with 0 standing in when there is none. A checkpoint exactly at x counts, so 30 gives 30.
    // For x 35 with bound 32 the checkpoint 30 loses to 32; for x 5 with bound 25 there is no
    // checkpoint and 25 wins.
    const Case cases[] = {
        {35.0f, -100.0f, 30.0f}, {30.0f, -100.0f, 30.0f}, {25.0f, -100.0f, 20.0f}, {15.0f, -100.0f, 10.0f},
        {5.0f, -100.0f, 0.0f},   {35.0f, 32.0f, 32.0f},   {5.0f, 25.0f, 25.0f},
    };
    for (const std::vector<float>& order :
         {std::vector<float>{10.0f, 20.0f, 30.0f}, std::vector<float>{30.0f, 10.0f, 20.0f}}) {
        // The checkpoints are part of the lists being cleared, so the second order starts without
        // those of the first.
        game.clearLevelLists();
        for (float x : order) {
            // The y of 99 must not show up in any result; only x is used.
            game.addCurvePoint(Vector2(x, 99.0f));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "first checkpoint " << order.front() << " x " << c.x << " lower "
                                            << c.lower);
            doubles.level.boundsLeft = c.lower;
            EXPECT_FLOAT_EQ(game.evaluateCurve(c.x), c.expected);
        }
    }
    game.clearLevelLists();
    doubles.level.boundsLeft = -3.0f;
    // With the checkpoints gone, x 50 no longer finds 30 and falls back to 0, which is above the
    // bound of -3. A bound of 3 then wins over 0.
    EXPECT_FLOAT_EQ(game.evaluateCurve(50.0f), 0.0f);
    doubles.level.boundsLeft = 3.0f;
    EXPECT_FLOAT_EQ(game.evaluateCurve(50.0f), 3.0f);
}

TEST_F(GameStateFixture, SkipLevelsMovesAlongTheListAndStartsTheFirstFromElsewhere)
{
    struct Case
    {
        const char* cameraChunk;
        int32_t delta;
        const char* load;
    };
    // The list runs from w1_1 to w1_3. The chunk in view gives the place in it and the step is
    // clamped to the ends: from the second entry -5 stops at the first and 9 at the last. A chunk
    // that is not in the list starts the first level whatever the step.
    const Case cases[] = {
        {"w1_2.txt", 1, "load w1_3.txt noLimbo"},
        {"w1_2.txt", -5, "load w1_1.txt noLimbo"},
        {"w1_2.txt", 9, "load w1_3.txt noLimbo"},
        {"chunk_a", 2, "load w1_1.txt noLimbo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cameraChunk << " " << c.delta);
        doubles.calls.lines.clear();
        doubles.level.cameraChunk = c.cameraChunk;
        game.skipLevels(c.delta);
        // No update is needed in between: the skip starts the load itself and does not fade.
        EXPECT_EQ(doubles.calls.of("load"), c.load);
        EXPECT_EQ(game.getStartKind(), kStartDeveloper);
    }
}

TEST_F(GameStateFixture, ChunkObjectsSpawnOnlyDuringPlayOnTheAuthority)
{
    // Before any level runs, chunks must not spawn objects.
    EXPECT_FALSE(game.shouldSpawnChunkObjects());
    playTo(kStartDeveloper, kPhaseHeldBlack);
    EXPECT_TRUE(game.shouldSpawnChunkObjects());
    // The role is looked up at each question and not stored at the level's start, so changing it
    // in mid-play has an effect at once.
    doubles.network.guest = true;
    EXPECT_FALSE(game.shouldSpawnChunkObjects());
}

TEST_F(GameStateFixture, AnswersTheCamerasQueriesWhileItLives)
{
    game.addCurvePoint(Vector2(40.0f, 0.0f));
    {
        GameState other({});
        // The state made last takes over the camera's queries from the fixture's own state.
        EXPECT_EQ(getCameraGameQueries(), &other);
    }
    // Destroying it clears the registration but does not bring back the earlier state, so that one
    // has to be registered again by hand.
    EXPECT_EQ(getCameraGameQueries(), nullptr);
    setCameraGameQueries(&game);
    ASSERT_EQ(getCameraGameQueries(), &game);
    EXPECT_FLOAT_EQ(getCameraGameQueries()->evaluateCurve(50.0f), 40.0f);
    game.toggleLevelDebugView();
    EXPECT_TRUE(getCameraGameQueries()->isDebugView());
    EXPECT_EQ(doubles.calls.of("applyTheme"), "applyTheme debug");
}

using GameStateWithoutSeams = FoundationTest::EngineFilesTest;

TEST_F(GameStateWithoutSeams, ARequestIsLoggedAndNoTransitionHoldsAPhase)
{
    // The log stays where the first test of the program started it, in a folder that test may have
    // removed since: the missing folders are made for this test's lines and removed after.
    std::filesystem::path made = std::filesystem::path(Log::getInstance().getPath()).parent_path();
    std::error_code error;
    // Climbs to the topmost folder that is missing. With only /tmp present and the log in
    // /tmp/a/b, made goes from /tmp/a/b to /tmp/a and stops there, as its parent exists. Removing
    // that one folder later undoes everything created here.
    while (!made.parent_path().empty() && made.parent_path() != made &&
           !std::filesystem::exists(made.parent_path(), error)) {
        made = made.parent_path();
    }
    if (std::filesystem::exists(made, error)) {
        // If the log's folder is already there, nothing is created and nothing may be removed.
        // Without this reset the cleanup below would delete an existing folder with all its
        // contents.
        made.clear();
    }
    const std::filesystem::path logFolder = std::filesystem::path(Log::getInstance().getPath()).parent_path();
    // This has to follow the search above, which could not tell new folders from old ones
    // afterwards.
    std::filesystem::create_directories(logFolder, error);
    // Cleans up in a destructor, so it also happens when the test ends early. It refers to made,
    // which is declared before it and so lives longer. The state and the log stream are declared
    // after it and are gone by the time the folder is deleted.
    struct RemoveMade
    {
        const std::filesystem::path& folder;
        ~RemoveMade()
        {
            std::error_code ignored;
            if (!folder.empty()) {
                std::filesystem::remove_all(folder, ignored);
            }
        }
    } removeMade{made};
    GameState game({});
    game.enter();
    EXPECT_EQ(game.getPhase(), kPhaseNoLevel);
    // Once the fader covers the screen the level is asked for, and without level services none
    // starts.
    game.setLevel("w1_2.txt", kStartFromHub);
    game.update(0.1f);
    EXPECT_EQ(game.getPhase(), kPhaseFadingOut);
    finishFade(game);
    game.update(0.1f);
    EXPECT_EQ(game.getPhase(), kPhaseNoLevel);
    EXPECT_EQ(game.getRequestedLevel(), "");

    std::ifstream file(Log::getInstance().getPath());
    std::stringstream log;
    log << file.rdbuf();
    // The log may hold lines from other tests too, so the check looks for the two messages
    // anywhere in it and not for an exact text.
    EXPECT_NE(log.str().find("level services: nothing registered"), std::string::npos);
    EXPECT_NE(log.str().find("GameState: the level \"w1_2.txt\" did not start loading"), std::string::npos);
}

} // namespace
