/*
 * Plays the hand-shake by which the two machines of a full room swap names and progress and then
 * change to the game. One machine is real, a NetworkManager over a recording client plus the
 * set-up state; the other exists only as messages that are written to bytes, decoded again and
 * applied. A fixture test builds the machine as host or guest, enters the set-up state, applies
 * peer messages or runs updates, and then reads what the client, the save services and the
 * counting states recorded. The state, profile and service registrations are global, so the
 * fixture sets them before a test and takes the states and services out after it.
 */
#include "../Foundation/QuietSaveServices.h"
#include "MessageCases.h"
#include "RecordingNetClient.h"

#include "Networking/LobbyMessages.h"
#include "Networking/MessageFactory.h"
#include "Networking/MultiplayerSetupState.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"

#include "Application/NetworkServices.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Foundation/PlayerProfile.h"
#include "Foundation/ProfileManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Four steps make one second, and a quarter is exact in binary, so summed steps carry no rounding
// error into the timing tests.
constexpr float kStep = 0.25f;

// Each slot's progress copy is the header and three bytes: the slot, then 0xAA 0xBB.
std::vector<uint8_t> progressOf(int32_t slot)
{
    // The header holds the payload length, low byte first, so slot 1 gives 3, 0, 1, 0xAA, 0xBB.
    // The slot byte lets a test tell whose copy was sent.
    return {3, 0, uint8_t(slot), 0xAA, 0xBB};
}

// Stands in for the save services and records the calls the set-up state makes, so tests can check
// slots, bytes and dialogs afterwards.
class SetupSaves final : public FoundationTest::QuietSaveServices
{
public:
    void reloadAll() override { ++reloads; }
    std::vector<uint8_t> makeProgressPacket(int32_t slot) override { return progressOf(slot); }
    bool readProgressPacket(int32_t slot, const std::vector<uint8_t>& bytes) override
    {
        read.push_back({slot, bytes});
        return true;
    }
    std::string getFurthestLevel() const override { return "chunks/w2_1.tmx"; }
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override
    {
        // The network error dialog is expected to come without a callback, since the state returns
        // to the menus by itself.
        EXPECT_EQ(callback, nullptr);
        dialogs.push_back({text, type, id});
    }

    struct Read
    {
        int32_t slot;
        std::vector<uint8_t> bytes;
    };
    struct Dialog
    {
        std::wstring text;
        int32_t type;
        std::string id;
    };
    int reloads = 0;
    std::vector<Read> read;
    std::vector<Dialog> dialogs;
};

// Counts entries rather than keeping a flag, so a second change to the same state shows as 2.
struct CountingState final : State
{
    void enter() override { ++entered; }
    int entered = 0;
};

// The message as the peer's bytes rebuild it.
template <class Message> std::unique_ptr<Message> fromPeer(const NetworkMessage& sent)
{
    std::vector<uint8_t> bytes = writtenBytes(sent);
    // The buffer only wraps the vector's memory, as the false says, so the vector has to live
    // until createMessage has finished.
    NetworkBuffer buffer(bytes.data(), bytes.size(), false);
    std::unique_ptr<NetworkMessage> made = createMessage(buffer);
    auto* typed = dynamic_cast<Message*>(made.get());
    EXPECT_NE(typed, nullptr);
    // Both pointers name the same object. Ownership has to leave the base pointer before the typed
    // one takes it, or the message would be deleted twice.
    made.release();
    return std::unique_ptr<Message>(typed);
}

std::unique_ptr<StartMessage> peerStart(const std::wstring& name)
{
    StartMessage sent;
    sent.name = name;
    sent.displayName = name + L" shown";
    // A complete buffer in itself: a length of 2 followed by two payload bytes. The same four
    // bytes are expected again where the progress is read.
    const std::vector<uint8_t> progress = {2, 0, 0x11, 0x22};
    // Allocated with new[] because the buffer below is told, by true, to own the array; it must
    // not point into the local vector.
    auto* bytes = new uint8_t[progress.size()];
    std::copy(progress.begin(), progress.end(), bytes);
    sent.progress = std::make_unique<NetworkBuffer>(bytes, progress.size(), true);
    return fromPeer<StartMessage>(sent);
}

std::unique_ptr<ClientReadyMessage> peerClientReady(const std::wstring& name)
{
    // Both messages carry the same three fields, so the decoded StartMessage supplies them. Its
    // progress buffer is moved and not copied, which leaves start without one.
    std::unique_ptr<StartMessage> start = peerStart(name);
    ClientReadyMessage sent;
    sent.name = start->name;
    sent.displayName = start->displayName;
    sent.progress = std::move(start->progress);
    return fromPeer<ClientReadyMessage>(sent);
}

// One machine in a full room: the host (it made the room) or the guest, its set-up state registered
// as state 8 beside recording menu and in-game states.
class SetupMachine : public testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the profiles and states are touched, so a save call made during their
        // set-up reaches the recorder.
        setSaveServices(&saves);
        ProfileManager& profiles = ProfileManager::getInstance();
        profiles.initialise();
        profiles.getLocalProfile()->name = L"local";
        profiles.getLocalProfile()->displayName = L"Local One";
        // Both player slots are emptied, so a profile found there later was put there by the
        // set-up state.
        profiles.setPlayerProfile(0, nullptr);
        profiles.setPlayerProfile(1, nullptr);
        StateManager& states = StateManager::getInstance();
        states.registerState(kMenuStateId, &menu);
        states.registerState(kGameStateId, &game);
        states.registerState(kOtherStateId, &other);
        // A change of state takes effect in the next update, which is why the update follows at
        // once. The tests then start from a state that is neither the menus nor the game.
        states.changeState(kOtherStateId);
        states.update(kStep);
    }
    void TearDown() override
    {
        StateManager& states = StateManager::getInstance();
        // The current state is left while it still exists. The StateManager outlives the fixture,
        // so its pointers to the members below have to be cleared before these are destroyed.
        states.leaveCurrentState();
        for (int32_t id : {int32_t(kMenuStateId), int32_t(kGameStateId), kOtherStateId,
                           int32_t(kMultiplayerSetupStateId)}) {
            states.registerState(id, nullptr);
        }
        setNetworkServices(nullptr);
        setSaveServices(nullptr);
    }

    // The manager in a full room as host or guest, with its set-up state registered (not entered).
    void makeMachine(bool guest)
    {
        auto made = std::make_unique<RecordingNetClient>();
        // The manager takes ownership of the client, so this raw pointer is good only as long as
        // the manager lives. It is set anew with each manager.
        client = made.get();
        client->answers = {{"connect", 0}, {"createRoom", 0}, {"joinRoom", 0}};
        client->playerCount = 2;
        manager = std::make_unique<NetworkManager>(std::move(made));
        if (guest) {
            manager->joinRoomByName("r");
        } else {
            manager->hostRoomByName("r");
        }
        // The manager needs several updates to get into the room. The bound of ten turns a manager
        // that never gets there into a failed assertion instead of an endless loop.
        for (int i = 0; i < 10 && manager->getState() != NetworkManager::kRoomFull; ++i) {
            manager->update(false, kStep);
        }
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(manager->getState(), NetworkManager::kRoomFull);
        ASSERT_EQ(manager->getGuestFlag(), guest ? 1 : 0);
        setNetworkServices(manager.get());
        // On a second call in one test the old state is destroyed here while its id still points
        // to it until the next line, so another state must be current by then.
        state = std::make_unique<MultiplayerSetupState>(*manager);
        StateManager::getInstance().registerState(kMultiplayerSetupStateId, state.get());
    }

    // Changes to the set-up state: entered and updated once.
    void enterSetup()
    {
        StateManager::getInstance().changeState(kMultiplayerSetupStateId);
        StateManager::getInstance().update(kStep);
        // Confirms that the change went through, because messages applied while another state is
        // current are ignored.
        ASSERT_EQ(StateManager::getInstance().getCurrentState(), state.get());
    }

    // Lists the types in the order of sending, which lets a test compare kind, count and order in
    // one step.
    std::vector<MessageType> sentTypes() const
    {
        std::vector<MessageType> types;
        for (const std::unique_ptr<NetworkMessage>& message : client->directMessages) {
            types.push_back(message->getType());
        }
        return types;
    }

    static constexpr int32_t kOtherStateId = 40;
    SetupSaves saves;
    CountingState menu;
    CountingState game;
    CountingState other;
    RecordingNetClient* client = nullptr;
    // The set-up state works on this manager by reference. It is declared after the manager and is
    // therefore destroyed before it.
    std::unique_ptr<NetworkManager> manager;
    std::unique_ptr<MultiplayerSetupState> state;
};

TEST(LobbyMessages, CarryTheProgressCopyAndBothNamesAndFailWhenCut)
{
    HostReadyMessage hello;
    EXPECT_FALSE(hello.isForLocalClient());
    // The announcement has no fields, so its payload is the single type byte 46.
    EXPECT_EQ(writtenBytes(hello), (std::vector<uint8_t>{1, 0, 46}));

    // The face lies above U+FFFF and travels as two 16-bit units, so equality after the round trip
    // shows that the pair was joined again.
    std::unique_ptr<StartMessage> start = peerStart(L"pi\U0001F600m");
    EXPECT_FALSE(start->isForLocalClient());
    EXPECT_FALSE(start->isMadeLocally());
    EXPECT_EQ(start->name, L"pi\U0001F600m");
    EXPECT_EQ(start->displayName, L"pi\U0001F600m shown");
    ASSERT_NE(start->progress, nullptr);
    EXPECT_EQ(bytesOf(*start->progress), (std::vector<uint8_t>{2, 0, 0x11, 0x22}));

    // Without a progress copy an empty one goes; the layout is type, nested buffer, two wide strings.
    ClientReadyMessage ready;
    ready.name = L"a";
    const std::vector<uint8_t> bytes = writtenBytes(ready);
    // The payload of 13 is one type byte, two for the empty nested buffer, four for the count and
    // two for the letter of the name, and four for the count of the empty display name.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{13, 0, 47, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0}));
    std::unique_ptr<ClientReadyMessage> back = fromPeer<ClientReadyMessage>(ready);
    ASSERT_NE(back->progress, nullptr);
    EXPECT_EQ(back->progress->size(), NetworkBuffer::HEADER_SIZE);

    // Every cut of the bytes fails to decode.
    for (size_t length = 3; length < bytes.size(); ++length) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        // The header is made to match the shortened bytes. Otherwise the buffer would already fail
        // on its length and the message's own decoding would go untested.
        cut[0] = uint8_t(length - NetworkBuffer::HEADER_SIZE);
        NetworkBuffer buffer(cut.data(), cut.size(), false);
        EXPECT_EQ(createMessage(buffer), nullptr) << length;
    }
}

TEST(LobbyMessages, OnTheirMakerOrWithoutASetUpStateTheyDoNothing)
{
    // This test uses no fixture and depends on no other test having left a set-up state
    // registered; TearDown sees to that.
    ASSERT_EQ(StateManager::getInstance().getState(kMultiplayerSetupStateId), nullptr);
    HostReadyMessage hello;
    hello.apply(0.1f);
    peerStart(L"x")->apply(0.1f);
    peerClientReady(L"x")->apply(0.1f);
}

TEST_F(SetupMachine, TheHostAnnouncesOnItsFirstUpdateThenOnceASecondAndHoldsSlotZero)
{
    makeMachine(false);
    enterSetup();
    EXPECT_TRUE(state->isHostSide());
    EXPECT_FALSE(state->isGuestSide());
    ProfileManager& profiles = ProfileManager::getInstance();
    // The host's own profile takes slot 0 and the remote one slot 1. The guest test expects the
    // reverse, so both machines agree on who holds which slot.
    EXPECT_EQ(profiles.getPlayerProfile(0), profiles.getLocalProfile());
    EXPECT_EQ(profiles.getPlayerProfile(1), profiles.getFirstProfileOfType(PlayerProfileType::Remote));
    EXPECT_EQ(saves.reloads, 1);

    std::vector<size_t> counts;
    for (int i = 0; i < 9; ++i) {
        // The count is taken before the update. The leading 1 is the announcement from the update
        // inside enterSetup; the second announcement goes out in the fifth update of this loop and
        // so first shows at index 5.
        counts.push_back(client->directMessages.size());
        StateManager::getInstance().update(kStep);
    }
    EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 1, 1, 1, 2, 2, 2, 2}));
    for (MessageType type : sentTypes()) {
        EXPECT_EQ(type, MessageType::HostReady);
    }

    // Its own announcement applied here does nothing.
    HostReadyMessage own;
    own.apply(kStep);
    EXPECT_EQ(client->directMessages.size(), 2u);
}

TEST_F(SetupMachine, TheHostStartsOnceOnTheFirstAnswerAndIgnoresLateOnes)
{
    makeMachine(false);
    // An answer before the state is current changes nothing.
    peerClientReady(L"early")->apply(kStep);
    EXPECT_TRUE(client->directMessages.empty());

    enterSetup();
    // Drops the announcement that entering sent, so that index 0 below is the start message.
    client->directMessages.clear();
    // The answer is handled inside apply: the start message is out before any further update runs.
    peerClientReady(L"guest")->apply(kStep);
    ASSERT_EQ(sentTypes(), std::vector<MessageType>{MessageType::StartMessage});
    const auto* start = static_cast<const StartMessage*>(client->directMessages[0].get());
    EXPECT_EQ(start->name, L"local");
    EXPECT_EQ(start->displayName, L"Local One");
    ASSERT_NE(start->progress, nullptr);
    // The host sends the progress of its own slot 0 and stores the guest's bytes under slot 1, as
    // the read below shows.
    EXPECT_EQ(bytesOf(*start->progress), progressOf(0));

    PlayerProfile* remote = ProfileManager::getInstance().getFirstProfileOfType(PlayerProfileType::Remote);
    EXPECT_EQ(remote->name, L"guest");
    EXPECT_EQ(remote->displayName, L"guest shown");
    ASSERT_EQ(saves.read.size(), 1u);
    EXPECT_EQ(saves.read[0].slot, 1);
    EXPECT_EQ(saves.read[0].bytes, (std::vector<uint8_t>{2, 0, 0x11, 0x22}));
    EXPECT_EQ(manager->getMode(), 1);
    EXPECT_TRUE(state->hasStartedGame());

    // A late answer, before and after the change to the game, starts nothing again.
    peerClientReady(L"late")->apply(kStep);
    StateManager::getInstance().update(kStep);
    peerClientReady(L"later")->apply(kStep);
    EXPECT_EQ(client->directMessages.size(), 1u);
    EXPECT_EQ(game.entered, 1);
    EXPECT_EQ(remote->name, L"guest");
    EXPECT_EQ(saves.read.size(), 1u);

    // A host takes no StartMessage.
    peerStart(L"odd")->apply(kStep);
    EXPECT_EQ(remote->name, L"guest");
}

TEST_F(SetupMachine, TheGuestAnswersEveryAnnouncementWhileWaitingAndStartsOnTheStart)
{
    makeMachine(true);
    HostReadyMessage hello;
    // Not current yet: nothing.
    fromPeer<HostReadyMessage>(hello)->apply(kStep);
    EXPECT_TRUE(client->directMessages.empty());

    enterSetup();
    EXPECT_TRUE(state->isGuestSide());
    ProfileManager& profiles = ProfileManager::getInstance();
    PlayerProfile* remote = profiles.getFirstProfileOfType(PlayerProfileType::Remote);
    EXPECT_EQ(profiles.getPlayerProfile(0), remote) << "slot 0 is the host on both machines";
    EXPECT_EQ(profiles.getPlayerProfile(1), profiles.getLocalProfile());
    // Eight updates are two seconds, long enough for a host to have announced again by its fifth.
    for (int i = 0; i < 8; ++i) {
        StateManager::getInstance().update(kStep);
    }
    EXPECT_TRUE(client->directMessages.empty()) << "a guest never announces itself";

    // One answer goes out per announcement. The third is examined below, which shows that a
    // repeated answer still carries the name and the progress.
    for (int i = 0; i < 3; ++i) {
        fromPeer<HostReadyMessage>(hello)->apply(kStep);
    }
    ASSERT_EQ(sentTypes(), std::vector<MessageType>(3, MessageType::ClientReady));
    const auto* ready = static_cast<const ClientReadyMessage*>(client->directMessages[2].get());
    EXPECT_EQ(ready->name, L"local");
    ASSERT_NE(ready->progress, nullptr);
    EXPECT_EQ(bytesOf(*ready->progress), progressOf(1));
    // The guest's own messages and ClientReadyMessages do nothing here.
    ClientReadyMessage own;
    own.apply(kStep);
    peerClientReady(L"odd")->apply(kStep);
    EXPECT_EQ(client->directMessages.size(), 3u);

    peerStart(L"host")->apply(kStep);
    EXPECT_EQ(remote->name, L"host");
    ASSERT_EQ(saves.read.size(), 1u);
    EXPECT_EQ(saves.read[0].slot, 0);
    EXPECT_EQ(manager->getMode(), 1);
    // Both messages arrive after the start but before the update that changes the state, so the
    // state's own started mark has to reject them.
    peerStart(L"again")->apply(kStep);
    fromPeer<HostReadyMessage>(hello)->apply(kStep);
    StateManager::getInstance().update(kStep);
    EXPECT_EQ(game.entered, 1);
    EXPECT_EQ(remote->name, L"host");
    EXPECT_EQ(client->directMessages.size(), 3u);

    // Entering again starts a new hand-shake.
    enterSetup();
    EXPECT_FALSE(state->hasStartedGame());
    fromPeer<HostReadyMessage>(hello)->apply(kStep);
    EXPECT_EQ(client->directMessages.size(), 4u);
}

TEST_F(SetupMachine, ANetworkErrorShowsItsDialogClearsItAndReturnsToTheMenus)
{
    makeMachine(false);
    enterSetup();
    client->reportConnectionError(1040);
    // The manager takes the reported error over in its update and only then stands in kFailed.
    manager->update(false, kStep);
    ASSERT_EQ(manager->getState(), NetworkManager::kFailed);
    NetworkError error;
    // Copied now, because the set-up state clears the manager's error when it shows the dialog.
    manager->getLastError(error);
    const size_t sent = client->directMessages.size();

    StateManager::getInstance().update(kStep);
    ASSERT_EQ(saves.dialogs.size(), 1u);
    EXPECT_EQ(saves.dialogs[0].text, error.getText());
    EXPECT_EQ(saves.dialogs[0].type, 8);
    EXPECT_EQ(saves.dialogs[0].id, "networkerror");
    EXPECT_EQ(manager->getLastErrorCode(), 0);
    EXPECT_EQ(client->directMessages.size(), sent);
    // The first update shows the dialog and asks for the menus; this one carries out the change.
    // The dialog count stays at 1.
    StateManager::getInstance().update(kStep);
    EXPECT_EQ(menu.entered, 1);
    EXPECT_EQ(saves.dialogs.size(), 1u);
}

// A peer that sits in the room and never answers (a phantom guest, a host that never starts) ends
// the set-up on either side with the network error and the menus once the time limit passed, and
// not a frame before.
TEST_F(SetupMachine, ASetUpWithoutAnAnswerEndsWithTheNetworkErrorAfterTheTimeLimit)
{
    for (bool guest : {false, true}) {
        SCOPED_TRACE(guest ? "guest" : "host");
        // The recorders belong to the fixture and live through both rounds, so they are reset to
        // let each side be checked for exactly one dialog and one entry.
        saves.dialogs.clear();
        menu.entered = 0;
        makeMachine(guest);
        enterSetup();
        const int frames = int(MultiplayerSetupState::kTimeLimitSeconds / kStep);
        // enterSetup has already run one update, so frames - 2 more make frames - 1 in total, one
        // step short of the limit.
        for (int i = 0; i < frames - 2; ++i) {
            StateManager::getInstance().update(kStep);
            manager->update(false, kStep);
        }
        EXPECT_TRUE(saves.dialogs.empty());
        EXPECT_EQ(menu.entered, 0);
        // The first of these steps reaches the limit. The others leave room for the change to the
        // menus and show that the dialog does not come twice.
        for (int i = 0; i < 4; ++i) {
            StateManager::getInstance().update(kStep);
        }
        ASSERT_EQ(saves.dialogs.size(), 1u);
        EXPECT_EQ(saves.dialogs[0].id, "networkerror");
        EXPECT_EQ(saves.dialogs[0].text, NetworkError(1, 0).getText());
        EXPECT_EQ(menu.entered, 1);
        EXPECT_FALSE(state->hasStartedGame());
        EXPECT_EQ(manager->getLastErrorCode(), 0);
        // Returns to the state in which SetUp left the machine, so the second round begins like
        // the first.
        StateManager::getInstance().changeState(kOtherStateId);
        StateManager::getInstance().update(kStep);
    }
}

TEST_F(SetupMachine, ALongProfileNameIsCutToWhatTheMessageCarries)
{
    makeMachine(true);
    ProfileManager::getInstance().getLocalProfile()->displayName = std::wstring(200, L'n');
    enterSetup();
    fromPeer<HostReadyMessage>(HostReadyMessage())->apply(kStep);
    ASSERT_EQ(client->directMessages.size(), 1u);
    const auto* ready = static_cast<const ClientReadyMessage*>(client->directMessages[0].get());
    // The 200 letters are cut to the longest wide string a buffer accepts; uncut, the name would
    // make the whole write fail.
    EXPECT_EQ(ready->displayName, std::wstring(NetworkBuffer::kMaxWideStringUnits, L'n'));
    // The capacity is far larger than the message needs, so a failure here could come only from a
    // field over its own limit.
    NetworkBuffer buffer(0x7FFF);
    ready->write(buffer);
    EXPECT_FALSE(buffer.hasFailed());
}

} // namespace
