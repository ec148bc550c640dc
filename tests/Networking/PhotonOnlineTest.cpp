/*
 * Plays a whole meeting of two machines, each in its own forked process, since the profile
 * manager, the state manager and the services exist once per process. runMachine drives a network
 * manager over a Photon client from the named room through the set-up state to the start of the
 * game, and writes what it saw to a file as lines of text. The parent waits for both children,
 * reads the files and compares the lines. Only those lines and the exit status come back, so
 * whatever a test is to check must be written out by the child.
 */
#include "../Foundation/QuietSaveServices.h"

#include "Networking/LobbyMessages.h"
#include "Networking/MultiplayerSetupState.h"
#include "Networking/NetworkManager.h"
#include "Networking/PhotonClient.h"

#include "Application/NetworkServices.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Foundation/Constants.h"
#include "Foundation/PlayerProfile.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/StringUtils.h"

#include "dialog/MessageBox.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60.0f;

// Each machine's progress copy names its user: the header, then the user's last byte.
class MachineSaves final : public FoundationTest::QuietSaveServices
{
public:
    explicit MachineSaves(uint8_t user) : user(user) {}
    // The user byte is the id cut to its low eight bits: 7101 leaves 189, or bd, and 7202 leaves
    // 34, or 22. The host's packet for slot 0 is thus 0200bd00 and the guest's for slot 1 is
    // 02002201.
    std::vector<uint8_t> makeProgressPacket(int32_t slot) override { return {2, 0, user, uint8_t(slot)}; }
    bool readProgressPacket(int32_t slot, const std::vector<uint8_t>& bytes) override
    {
        lines.push_back("progress read into slot " + std::to_string(slot) + ": " + hex(bytes));
        return true;
    }
    std::string getFurthestLevel() const override { return "chunks/w1_2.tmx"; }
    void showDialogText(const std::wstring&, int32_t type, DialogCallback*, const std::string& id) override
    {
        lines.push_back("dialog " + id + " of type " + std::to_string(type));
    }

    static std::string hex(const std::vector<uint8_t>& bytes)
    {
        std::string text;
        // Two digits and the closing zero take three of these.
        char digits[4];
        for (uint8_t byte : bytes) {
            std::snprintf(digits, sizeof(digits), "%02x", byte);
            text += digits;
        }
        return text;
    }

    uint8_t user;
    std::vector<std::string> lines;
};

struct CountingState final : State
{
    void enter() override { ++entered; }
    // A count and not a flag, so that a second start would show as 2.
    int entered = 0;
};

enum class Ending {
    // Run on for a second after the game started, the guest sending one more ClientReadyMessage.
    AfterStart,
    // The guest ends itself by a kill signal once the room is full.
    GuestKilled,
};

// One machine: its manager over the Photon client joins or hosts the room, enters the set-up state
// when the room is full (as the in-game state does) and runs until the game started, or a network
// error returned it to the menus. What it saw goes to out, a line each.
int runMachine(bool host, Ending ending, std::ostream& out)
{
    const uint64_t user = host ? 7101 : 7202;
    setenv("PIMLOX_STEAM_ID", std::to_string(user).c_str(), 1);
    // Answers an assertion box at once with Ignore, so that a child does not stop to wait for a
    // click; the text goes to stderr.
    Platform::setMessageBoxResponder([](const Platform::MessageBoxRequest& request) {
        std::fprintf(stderr, "assertion: %s\n", request.text.c_str());
        return Platform::MessageBoxAnswer::Ignore;
    });
    MachineSaves saves{uint8_t(user)};
    setSaveServices(&saves);
    ProfileManager& profiles = ProfileManager::getInstance();
    profiles.initialise();
    profiles.getLocalProfile()->name = host ? L"pim" : L"lox";
    profiles.getLocalProfile()->displayName = host ? L"Pim's player" : L"Lox's player";

    auto made = std::make_unique<PhotonClient>();
    // Taken before the move. Only the pointer moves, so the reference stays good while the manager
    // owns the client.
    PhotonClient& client = *made;
    NetworkManager manager(std::move(made));
    client.setManager(&manager);
    setNetworkServices(&manager);
    CountingState menu;
    CountingState game;
    std::unique_ptr<State> setup = manager.createMultiplayerSetupState();
    StateManager& states = StateManager::getInstance();
    states.registerState(kMenuStateId, &menu);
    states.registerState(kGameStateId, &game);
    states.registerState(kMultiplayerSetupStateId, setup.get());
    if (host) {
        manager.hostRoomByName(NETWORK_ROOM_NAME);
    } else {
        manager.joinRoomByName(NETWORK_ROOM_NAME);
    }

    const Clock::time_point start = Clock::now();
    Clock::time_point ended;
    bool entered = false;
    bool extraSent = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Running out of time only ends the loop: the summary is still written and the return
        // value is still 0. The test notices it by the lines, such as "games started 0", and not
        // by the exit status.
        if (now - start > std::chrono::seconds(20)) {
            out << "timed out in network state " << manager.getState() << "\n";
            break;
        }
        manager.update(false, kFrame);
        manager.update(true, kFrame);
        // entered lets the change of state happen once, however many frames the manager goes on
        // reporting a full room.
        if (!entered && manager.getState() == NetworkManager::kRoomFull) {
            entered = true;
            out << "room full after " << std::chrono::duration<double>(now - start).count() << " s\n";
            if (ending == Ending::GuestKilled && !host) {
                std::fflush(nullptr);
                raise(SIGKILL);
            }
            states.changeState(kMultiplayerSetupStateId);
        }
        states.update(kFrame);
        const bool done = game.entered > 0 || menu.entered > 0;
        // A default time point stands for an end not yet reached, so only the first frame that
        // finds the game or the menus entered sets it.
        if (done && ended == Clock::time_point()) {
            ended = now;
            if (!host && !extraSent) {
                // A late answer the host must not act on.
                extraSent = true;
                manager.queueDirectMessage(new ClientReadyMessage());
            }
        }
        // The extra second keeps the host running while the guest's late message arrives; a host
        // that acted on it would report more than one game started.
        if (done && now - ended > std::chrono::seconds(1)) {
            break;
        }
        usleep(16000);
    }
    if (menu.entered > 0) {
        // On the monotonic clock, which every process shares.
        out << "menus at " << std::chrono::duration<double>(ended.time_since_epoch()).count() << " s\n";
    }
    out << "games started " << game.entered << " in mode " << manager.getMode() << "\n";
    const PlayerProfile* slot0 = profiles.getPlayerProfile(0);
    const PlayerProfile* slot1 = profiles.getPlayerProfile(1);
    out << "slot 0 " << (slot0 != nullptr ? toUtf8(slot0->name) + " / " + toUtf8(slot0->displayName) : "none")
        << "\n";
    out << "slot 1 " << (slot1 != nullptr ? toUtf8(slot1->name) + " / " + toUtf8(slot1->displayName) : "none")
        << "\n";
    for (const std::string& line : saves.lines) {
        out << line << "\n";
    }
    // The states, the manager and saves are locals of this function, so the current state is left
    // and both services are cleared before they are destroyed.
    states.leaveCurrentState();
    setNetworkServices(nullptr);
    setSaveServices(nullptr);
    return 0;
}

struct Machine
{
    pid_t pid = -1;
    std::string file;
    int status = 0;
};

// Forks a child running the machine with its lines in file.
Machine startMachine(bool host, Ending ending, const std::string& file)
{
    Machine machine;
    machine.file = file;
    // Text still in the stdio buffers would be copied into the child by the fork and could be
    // written twice.
    std::fflush(nullptr);
    machine.pid = fork();
    if (machine.pid == 0) {
        std::ofstream out(file);
        const int code = runMachine(host, ending, out);
        out.close();
        std::fflush(nullptr);
        // _exit leaves without running exit handlers or destructors copied from the parent, the
        // one of the test's folder included. It flushes nothing either, hence the close and the
        // fflush before it.
        _exit(code);
    }
    return machine;
}

std::string finish(Machine& machine)
{
    // Blocks until the child has ended, so the file is complete when it is read.
    waitpid(machine.pid, &machine.status, 0);
    std::ifstream in(machine.file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool has(const std::string& text, const std::string& line)
{
    // The newline ties the match to the end of a line, so "in mode 1" does not match "in mode 12".
    // The start of the line is not tied.
    return text.find(line + "\n") != std::string::npos;
}

double secondsAfter(const std::string& text, const std::string& word)
{
    const size_t at = text.find(word);
    // stod stops at the blank before the "s". A missing word gives -1, which fails the test's
    // check for 0 or more.
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + word.size()));
}

// Two processes, each with its own Photon client and network manager, meet in the named room of the
// local cloud (the managers retry under NETWORK_ROOM_NAME) in the user data folder of this test
// program.
class PhotonOnline : public testing::Test
{
protected:
    TestSupport::TempDir folder;
};

TEST_F(PhotonOnline, TheServerAndTheClientMeetByRoomNameAgreeOnSlotsAndProgressAndStartOnce)
{
    // Must come before the forks, because a child gets the environment as it is at that moment.
    TestSupport::ScopedEnvironment backEnd("PIMLOX_NET_BACKEND", "photon");
    Machine guest = startMachine(false, Ending::AfterStart, folder.file("guest.txt"));
    // The half second's lead lets the guest ask for the room before the host has started, so it
    // has to keep trying.
    usleep(500000);
    Machine host = startMachine(true, Ending::AfterStart, folder.file("host.txt"));
    const std::string hostLines = finish(host);
    const std::string guestLines = finish(guest);
    // Placed before the asserts so that a failure prints the lines of both machines.
    SCOPED_TRACE("host:\n" + hostLines + "guest:\n" + guestLines);
    ASSERT_TRUE(WIFEXITED(host.status) && WEXITSTATUS(host.status) == 0);
    ASSERT_TRUE(WIFEXITED(guest.status) && WEXITSTATUS(guest.status) == 0);
    for (const std::string* lines : {&hostLines, &guestLines}) {
        const double full = secondsAfter(*lines, "room full after ");
        EXPECT_GE(full, 0.0);
        EXPECT_LT(full, 10.0);
        EXPECT_TRUE(has(*lines, "games started 1 in mode 1"));
        EXPECT_TRUE(has(*lines, "slot 0 pim / Pim's player"));
        EXPECT_TRUE(has(*lines, "slot 1 lox / Lox's player"));
    }
    // Each side must read the other's packet and not its own: the host gets user byte 22 for slot
    // 1, the guest gets bd for slot 0.
    EXPECT_TRUE(has(hostLines, "progress read into slot 1: 02002201"));
    EXPECT_TRUE(has(guestLines, "progress read into slot 0: 0200bd00"));
    EXPECT_EQ(hostLines.find("dialog"), std::string::npos);
}

} // namespace
