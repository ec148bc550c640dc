#include "PopupPicture.h"
#include "ScreenshotBmp.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/TempDir.h"

#include "net/LobbyControl.h"
#include "net/LobbyDirectory.h"
#include "net/NetContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsNow()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether a platform has made a lobby or room under the folder: a file named by its id in decimal.
bool holdsARoom(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator item(folder, error), end; !error && item != end;
         item.increment(error)) {
        const std::string name = item->path().filename().string();
        if (item->is_regular_file(error) && !name.empty() &&
            name.find_first_not_of("0123456789") == std::string::npos) {
            return true;
        }
    }
    return false;
}

// A loopback UDP port no one holds now.
int freePort()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(socket);
    return port;
}

// What one Report command wrote.
struct Report
{
    double at = -1.0;
    std::map<std::string, std::string> values;
    // By runtime id: the type, chunk name and number.
    std::map<std::string, std::string> objects;
    // What the packet counter published of its last two seconds: the count by kind of message, and
    // by object type the most server states one object sent and how many of those were forced.
    std::map<std::string, int> packets;
    std::map<std::string, int> senders;
    std::map<std::string, int> forced;
};

std::vector<Report> readReports(const std::string& path)
{
    std::vector<Report> reports;
    std::istringstream lines(readText(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "report") {
            reports.emplace_back();
            std::string word;
            words >> word >> reports.back().at;
        } else if (reports.empty() || key == "end") {
            continue;
        } else if (key == "packets") {
            // "ServerStateUpdate (Tuk): 30"; the entries' first text says no period has ended yet.
            std::string rest;
            std::getline(words, rest);
            const size_t colon = rest.rfind(": ");
            if (colon != std::string::npos && rest.size() > 1) {
                reports.back().packets[rest.substr(1, colon - 1)] = std::stoi(rest.substr(colon + 2));
            }
        } else if (key == "senders") {
            // "senders Walker 7" or "senders Walker 7 (3 forced)".
            std::string type;
            int count = 0;
            words >> type >> count;
            reports.back().senders[type] = count;
            char open = 0;
            int forced = 0;
            if (words >> open >> forced && open == '(') {
                reports.back().forced[type] = forced;
            }
        } else if (key == "object") {
            std::string id;
            words >> id;
            std::getline(words, reports.back().objects[id]);
        } else {
            std::getline(words, reports.back().values[key]);
        }
    }
    return reports;
}

// One `pimlox` process: a player who starts the game, presses through the splash screens, picks
// "play" and then "online" in the menus, waits for the game to start online and plays on, with a
// report before and after the play. Its own user data, home and network address; the other
// machine's address is its only peer.
struct Machine
{
    std::string name;
    std::string folder;
    // The folder of the machine it plays with.
    std::string peerFolder;
    int port = 0;
    pid_t pid = -1;
    int status = 0;
    // On the monotonic clock, which the program's reports use too.
    double startedAt = 0.0;
    // Set for this machine's process only.
    std::vector<std::pair<std::string, std::string>> environment;

    std::string report() const { return folder + "/report.txt"; }
    // The one report made once the menus have been gone through.
    std::string menusReport() const { return folder + "/menus.txt"; }
    std::string log() const { return folder + "/user/pimlox/pimloxlog.txt"; }
};

std::string realTime(float seconds)
{
    return "RealTime(" + std::to_string(seconds) + ")\n";
}

std::string press(const std::string& key)
{
    return "KeyDown(" + key + ")\n" + realTime(0.1f) + "KeyUp(" + key + ")\n" + realTime(0.05f);
}

std::string reportOf(const Machine& machine)
{
    return "Report(" + machine.report() + ")\n";
}

// From the main menu: "play", then the play menu's "online" (a quick match) or "invite a friend".
const std::string kQuickMatch =
    press("return") + realTime(1.0f) + press("down") + press("down") + press("return");
const std::string kInviteAFriend =
    press("return") + realTime(1.0f) + press("down") + press("down") + press("down") + press("return");
// An invited player waits in the main menu, which takes up accepted invitations.
const std::string kAwaitInvitation;

// The way from the start through the menus to a level in play online, then a report, the play's
// script, a report and a while more of play. That while begins once the peer has made its last report
// too (each marks its own with a file the other waits for), so that report still finds this machine
// there however far apart the two machines' frames have fallen.
std::string onlineScriptPlaying(const Machine& machine, const std::string& menus, const std::string& play,
                                float afterSeconds)
{
    const std::string report = reportOf(machine);
    // The splash goes on to the menus once the sound data has loaded on its thread, which may take
    // long on a busy machine: the second screen ends only then.
    std::string script = realTime(1.0f) + press("space") + realTime(2.5f) + "AwaitSound(60)\n" +
                         press("space") + realTime(4.0f);
    script += menus + "Report(" + machine.menusReport() + ")\n";
    // The playground is in-game too: the online level comes after the set-up state. The host waits
    // there until the guest, started once the room is made, has gone through its splash screens and
    // menus, which takes past 25 s on a machine loaded many times over.
    script += "AwaitState(8 120)\nAwaitState(3 60)\n" + report + "AwaitPlay(60)\n" + report;
    script += play + report;
    if (afterSeconds > 0.0f) {
        script += "Report(" + machine.folder + "/reported.txt)\nAwaitFile(" + machine.peerFolder +
                  "/reported.txt 120)\n" + realTime(afterSeconds);
    }
    return script;
}

// The same with a play that walks right for its first half and waits the rest.
std::string onlineScript(const Machine& machine, const std::string& menus, float playSeconds,
                         float afterSeconds)
{
    return onlineScriptPlaying(
        machine, menus, "KeyDown(right)\n" + realTime(playSeconds / 2) + "KeyUp(right)\n" + realTime(playSeconds / 2),
        afterSeconds);
}

// The three reports of each side show both in play online on w1_1 with no dialog, the host as host
// and the guest as guest, and the objects the two last reports share alike.
void expectBothPlayTheSameLevel(const std::vector<Report>& host, const std::vector<Report>& guest)
{
    ASSERT_EQ(host.size(), 3u);
    ASSERT_EQ(guest.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        for (const Report* report : {&host[i], &guest[i]}) {
            EXPECT_EQ(report->values.at("state"), " 3");
            EXPECT_EQ(report->values.at("mode"), " 1");
            EXPECT_EQ(report->values.at("dialog"), " 0");
            EXPECT_EQ(report->values.at("level").substr(0, 9), " w1_1.txt");
        }
        EXPECT_EQ(host[i].values.at("guest"), " 0");
        EXPECT_EQ(guest[i].values.at("guest"), " 1");
    }
    size_t shared = 0;
    for (const auto& [id, object] : host[2].objects) {
        const auto known = guest[2].objects.find(id);
        if (known != guest[2].objects.end()) {
            ++shared;
            EXPECT_EQ(object, known->second) << "runtime id " << id;
        }
    }
    EXPECT_GT(shared, 0u);
}

class PimloxOnline : public testing::Test
{
protected:
    PimloxOnline()
    {
        // The platform's lobby directory, its cloud's rooms and its invitations are the machine's
        // one folder "net" for both players, as for two users of one computer.
        preparePair(first, second, "");
    }

    ~PimloxOnline() override
    {
        for (Machine* machine : {&first, &second, &third, &fourth}) {
            if (machine->pid > 0) {
                ::kill(machine->pid, SIGKILL);
                waitpid(machine->pid, nullptr, 0);
            }
        }
    }

    // Two machines under the test's folder that share the lobby directory "<prefix>net", so a pair
    // with a prefix of its own never meets the other pair.
    void preparePair(Machine& one, Machine& other, const std::string& prefix)
    {
        std::filesystem::create_directories(folder.file(prefix + "net"));
        for (Machine* machine : {&one, &other}) {
            machine->folder = folder.file(prefix + (machine == &one ? "first" : "second"));
            std::filesystem::create_directories(machine->folder + "/user/pimlox");
            std::filesystem::create_directories(machine->folder + "/home");
            std::filesystem::create_directory_symlink(folder.file(prefix + "net"),
                                                      machine->folder + "/user/pimlox/net");
            machine->port = freePort();
        }
        one.peerFolder = other.folder;
        other.peerFolder = one.folder;
        one.name = "server";
        other.name = "client";
    }

    // Starts the program with the script text on the shipped root, unchanged, so its data check
    // passes and it may go online.
    void start(Machine& machine, const Machine& peer, const std::string& script)
    {
        const std::string scriptFile = machine.folder + "/run.txt";
        std::ofstream(scriptFile, std::ios::binary | std::ios::trunc) << script;
        // The child's whole environment and arguments are made here: this process may run threads of
        // its own (a stand-in owner's network host), and a child that allocated between fork and exec
        // could wait forever on an allocator lock one of them held at the fork.
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            if (equals != std::string::npos) {
                variables[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        variables["XDG_DATA_HOME"] = machine.folder + "/user";
        variables["HOME"] = machine.folder + "/home";
        variables["PIMLOX_ROOT"] = PIMLOX_STAGED_ROOT;
        variables["PIMLOX_NET_ADDRESS"] = "127.0.0.1:" + std::to_string(machine.port);
        variables["PIMLOX_NET_PEERS"] = "127.0.0.1:" + std::to_string(peer.port);
        variables["SDL_VIDEODRIVER"] = "offscreen";
        variables["SDL_AUDIODRIVER"] = "dummy";
        variables["LSAN_OPTIONS"] = std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS;
        variables["LANG"] = "en_US.UTF-8";
        variables["PIMLOX_RANDOM_SEED"] = "7";
        for (const auto& [name, value] : machine.environment) {
            variables[name] = value;
        }
        std::vector<std::string> entries;
        for (const auto& [name, value] : variables) {
            entries.push_back(name + "=" + value);
        }
        std::vector<char*> childEnvironment;
        for (std::string& entry : entries) {
            childEnvironment.push_back(entry.data());
        }
        childEnvironment.push_back(nullptr);
        std::string program = PIMLOX_PROGRAM;
        std::string scriptWord = "@" + scriptFile;
        std::string name = machine.name;
        char* arguments[] = {program.data(), scriptWord.data(), name.data(), nullptr};
        const std::string output = machine.folder + "/output.txt";
        std::fflush(nullptr);
        machine.startedAt = secondsNow();
        machine.pid = fork();
        if (machine.pid == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            execve(arguments[0], arguments, childEnvironment.data());
            _exit(127);
        }
    }

    // Until the first machine has made its room: the second, started only then, finds it when it
    // picks "online" and joins it instead of making a room of its own.
    void awaitTheFirstRoom(const std::string& prefix = "")
    {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
        while (!holdsARoom(folder.file(prefix + "net")) && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(holdsARoom(folder.file(prefix + "net"))) << describe(prefix.empty() ? first : third);
    }

    static void finish(Machine& machine)
    {
        waitpid(machine.pid, &machine.status, 0);
        machine.pid = -1;
    }

    static std::string describe(const Machine& machine)
    {
        return machine.name + " output:\n" + readText(machine.folder + "/output.txt") + "\nreports:\n" +
               readText(machine.report()) + "log:\n" + readText(machine.log());
    }

    TestSupport::TempDir folder;
    Machine first;
    Machine second;
    // A second pair, for tests that compare two runs made side by side.
    Machine third;
    Machine fourth;
};

// The packet counter's period, in seconds.
constexpr double kCountedSeconds = 2.0;

// The server states an object of a type sends a second at its regular rate: a player 15, a fin 10,
// an enemy 2.
constexpr std::pair<const char*, double> kStateRates[] = {
    {"Tuk", 15.0}, {"Inhabitant", 10.0}, {"Bouncer", 2.0}, {"Walker", 2.0}, {"Crow", 2.0}};

int countedOf(const std::map<std::string, int>& counts, const std::string& kind)
{
    const auto counted = counts.find(kind);
    return counted != counts.end() ? counted->second : 0;
}

// No object sends its server states faster than its rate allows. ServerObject::update keeps the
// phase of the state countdown from period to period, so at the rate alone an object sends at most
// rate x period + 1 states in a counted period (the one more where the period's edges cut the
// phase). A forced state (ServerObject::forceStateUpdate, called in every frame in which
// CollisionManager::collide parts the object from one it interacts with and on a player's input
// change, or ServerObject::setStateRate) goes out at once and restarts the countdown anywhere within
// one period, so each adds itself and at most one early state of the rate.
void expectServerStatesWithinRates(const Report& report)
{
    for (const auto& [type, perSecond] : kStateRates) {
        const int forced = countedOf(report.forced, type);
        EXPECT_LE(countedOf(report.senders, type), perSecond * kCountedSeconds + 1.0 + 2.0 * forced)
            << "one " << type << " in " << kCountedSeconds << " s, " << forced << " of its states forced";
    }
}

// How the two programs go online: the platform back-end and the share of datagrams each drops.
struct Road
{
    const char* name;
    const char* backEnd;
    const char* loss;
};

class PimloxOnlineRoad : public PimloxOnline, public testing::WithParamInterface<Road>
{
};

// The first to pick "online" finds no room and makes one, the second, seconds later, finds it and
// joins it; the set-up state starts the same level on both, online, and both machines know every
// shared server object by the same type and ObjectId once the level is loaded and after six seconds
// of play. All the while each sends its objects' server states no faster than their rates, also when
// a tenth of the datagrams are lost.
TEST_P(PimloxOnlineRoad, TwoProgramsMeetOnlineAndPlayTheSameLevelWithTheSameObjects)
{
    for (Machine* machine : {&first, &second}) {
        machine->environment = {{"PIMLOX_NET_BACKEND", GetParam().backEnd},
                                {"PIMLOX_NET_LOSS", GetParam().loss}};
    }
    // Loading takes longer on one machine than on the other: each plays on while the other reports.
    start(first, second, onlineScript(first, kQuickMatch, 6.0f, 8.0f));
    awaitTheFirstRoom();
    start(second, first, onlineScript(second, kQuickMatch, 6.0f, 8.0f));
    finish(first);
    finish(second);
    SCOPED_TRACE(describe(first) + "\n" + describe(second));
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.status;

    const std::vector<Report> host = readReports(first.report());
    const std::vector<Report> guest = readReports(second.report());
    ASSERT_EQ(host.size(), 3u);
    ASSERT_EQ(guest.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        EXPECT_EQ(host[i].values.at("state"), " 3");
        EXPECT_EQ(guest[i].values.at("state"), " 3");
        EXPECT_EQ(host[i].values.at("mode"), " 1");
        EXPECT_EQ(guest[i].values.at("mode"), " 1");
        EXPECT_EQ(host[i].values.at("guest"), " 0");
        EXPECT_EQ(guest[i].values.at("guest"), " 1");
        EXPECT_EQ(host[i].values.at("dialog"), " 0");
        EXPECT_EQ(guest[i].values.at("dialog"), " 0");
        // The host waited in the playground; its message went with it.
        EXPECT_EQ(host[i].values.at("playground"), " 0");
        // The first level; where the players walked, the next one too.
        EXPECT_EQ(host[i].values.at("level").substr(0, 9), " w1_1.txt");
        EXPECT_EQ(guest[i].values.at("level").substr(0, 9), " w1_1.txt");
        size_t shared = 0;
        for (const auto& [id, object] : host[i].objects) {
            const auto known = guest[i].objects.find(id);
            if (known != guest[i].objects.end()) {
                ++shared;
                EXPECT_EQ(object, known->second) << "runtime id " << id;
            }
        }
        // Entered, the level may still be loading; loaded and after the play, they know objects.
        EXPECT_TRUE(i == 0 || shared > 0);
        expectServerStatesWithinRates(host[i]);
        expectServerStatesWithinRates(guest[i]);
    }
    // Over the play each machine sent its player's states and the host those of the fins it leads.
    for (const Report* played : {&host[2], &guest[2]}) {
        EXPECT_GT(countedOf(played->senders, "Tuk"), 0);
        EXPECT_EQ(countedOf(played->senders, "Tuk"), countedOf(played->packets, "ServerStateUpdate (Tuk)"))
            << "each machine sends its own player's states only";
    }
    EXPECT_GT(countedOf(host[2].senders, "Inhabitant"), 0);
    EXPECT_GT(countedOf(host[2].senders, "Walker"), 0);
    // Joining and the set-up state take at most fifteen seconds from the last press in the menus (how
    // long the splash screens and the menus before it took hangs on how fast the frames run).
    const std::vector<Report> picked = readReports(second.menusReport());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_LT(guest[0].at - picked[0].at, 15.0);
}

INSTANTIATE_TEST_SUITE_P(Roads, PimloxOnlineRoad,
                         testing::Values(Road{"Steam", "steam", "0"},
                                         Road{"SteamLosingATenth", "steam", "0.1"},
                                         Road{"Photon", "photon", "0"}),
                         [](const testing::TestParamInfo<Road>& road) {
                             return std::string(road.param.name);
                         });

// The host started second this time. The guest's process ends by a kill signal in the level: the
// platform link ends after 5 s without a datagram from it, and the host shows the network error
// dialog over the menus within the next frames.
TEST_F(PimloxOnline, AKilledGuestBringsTheHostsNetworkErrorDialogAndTheMenus)
{
    first.name = "client";
    second.name = "server";
    // A report every quarter of a second while the dialog comes, a press on its button, the menus.
    std::string watch;
    for (int report = 0; report < 32; ++report) {
        watch += realTime(0.25f) + reportOf(first);
    }
    const std::string dialogShot = first.folder + "/networkerror.bmp";
    start(first, second,
          onlineScript(first, kQuickMatch, 0.5f, 0.0f) + watch + "RenderFrame(" + dialogShot + ")\n" +
              press("return") + "AwaitState(2 5)\n" + reportOf(first));
    awaitTheFirstRoom();
    start(second, first, onlineScript(second, kQuickMatch, 30.0f, 0.0f));
    // Killed once the level is in play there.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    while (readReports(second.report()).size() < 2 && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(readReports(second.report()).size(), 2u) << describe(first) + "\n" + describe(second);
    ::kill(second.pid, SIGKILL);
    const double killed = secondsNow();
    finish(second);
    finish(first);
    SCOPED_TRACE(describe(first) + "\n" + describe(second));
    EXPECT_TRUE(WIFSIGNALED(second.status) && WTERMSIG(second.status) == SIGKILL);
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
    const std::vector<Report> host = readReports(first.report());
    ASSERT_EQ(host.size(), 36u);
    EXPECT_EQ(host[0].values.at("state"), " 3");
    EXPECT_EQ(host[0].values.at("mode"), " 1");
    EXPECT_EQ(host[0].values.at("guest"), " 0");
    // The dialog came between the last report without it and the first with it.
    double before = -1.0;
    double shown = -1.0;
    for (const Report& report : host) {
        if (report.values.at("dialog") == " 1") {
            shown = report.at;
            break;
        }
        before = report.at;
    }
    ASSERT_GT(shown, 0.0) << "the dialog never showed";
    // The link time-out is 5 s, and the dialog follows within the next frames: no report after that
    // goes without it. How long after it the next report comes hangs on how fast the host's frames run
    // (a report every quarter of a second of frames), so that report only bounds it from below.
    EXPECT_GE(shown - killed, 2.0);
    EXPECT_LT(before - killed, 5.5);
    // The dialog as the host's player sees it over the level: its title and message on the popups'
    // panel, readable there, over a dimmed screen; the level moves on beneath, so the golden is the
    // inside of the panel.
    GLTest::RgbImage dialog;
    ASSERT_TRUE(ApplicationTest::readBmp(dialogShot, dialog));
    for (const ApplicationTest::Box& box : {ApplicationTest::kDialogMessage, ApplicationTest::kDialogAnswers}) {
        SCOPED_TRACE(box.name);
        EXPECT_EQ(ApplicationTest::foreignPixels(dialog, box), 0u);
        ApplicationTest::Rgb background{};
        EXPECT_GE(ApplicationTest::textContrast(dialog, box, background), 4.5);
        EXPECT_LT(ApplicationTest::distance(background, ApplicationTest::kPanel), 3.0);
    }
    EXPECT_LT(ApplicationTest::luminance(ApplicationTest::pixelAt(dialog, 4, dialog.height - 4)), 0.15);
    EXPECT_EQ(GLTest::compareWithGolden("popup_networkerror",
                                        ApplicationTest::crop(dialog, ApplicationTest::kDialogPanel), 8),
              "");
    // The level goes on below the dialog until its button is pressed; then the menus come.
    EXPECT_EQ(host[34].values.at("state"), " 3");
    EXPECT_EQ(host[35].values.at("state"), " 2");
    EXPECT_EQ(host[35].values.at("dialog"), " 0");
    EXPECT_TRUE(host[35].objects.empty());
}

// The host picks "invite a friend": its room is made for invited players only, and the platform's
// invitation dialog invites the other player, whose program accepts invitations by itself and takes
// this one up in the main menu. Both go through the set-up state into the same level, online, with
// the same server objects.
TEST_F(PimloxOnline, AnInvitedPlayerJoinsTheHostsRoomFromTheMainMenuAndBothPlay)
{
    second.environment = {{"PIMLOX_AUTO_ACCEPT_INVITES", "1"}};
    start(first, second, onlineScript(first, kInviteAFriend, 4.0f, 4.0f));
    start(second, first, onlineScript(second, kAwaitInvitation, 4.0f, 4.0f));
    finish(first);
    finish(second);
    SCOPED_TRACE(describe(first) + "\n" + describe(second));
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.status;
    EXPECT_NE(readText(first.folder + "/output.txt").find("+connect_lobby "), std::string::npos)
        << "the invitation dialog opened";

    const std::vector<Report> host = readReports(first.report());
    const std::vector<Report> guest = readReports(second.report());
    expectBothPlayTheSameLevel(host, guest);
}

// The objects a report lists from the chunk that both machines hold, each as its type, chunk and
// record number, sorted: all but the diamond rains, totems and trinks (types 6, 9 and 12), which only
// the host makes. A return to the start point makes the level's objects again under new runtime ids,
// so two reports made apart compare the objects by what they are.
std::vector<std::string> sharedObjectsOfChunk(const Report& report, const std::string& chunk)
{
    std::vector<std::string> objects;
    for (const auto& [id, object] : report.objects) {
        std::istringstream words(object);
        int type = -1;
        std::string name;
        words >> type >> name;
        if (name == chunk && type != 6 && type != 9 && type != 12) {
            objects.push_back(object);
        }
    }
    std::sort(objects.begin(), objects.end());
    return objects;
}

// Both walk into the next level, the guest a couple of seconds after the host, and the host gets the
// guest's chunk announcements late: the host's announcement of the next level's first chunk can come
// before the guest has appended that level, and the guest's confirmation after the host has long
// loaded it. However they cross, both machines join the same chunks and hold the same objects of the
// next level.
TEST_F(PimloxOnline, ChunkAnnouncementsThatCrossLateStillLeaveBothWithTheSameChunksAndObjects)
{
    first.environment = {{"PIMLOX_NET_HOLD_CHUNK_LOADED", "2"}};
    // Right over the first level's steps, hopping every three quarters of a second, until this
    // machine has joined the next level's first chunk (for at most 30 s), then a wait. Where each
    // character is when the enemies come hangs on how the two machines' frames fall, and a character
    // caught behind sends both back to the last start point: each plays on until it is through, as a
    // player would, instead of for a fixed number of hops.
    const std::string joinedChunk = "chunks/w1_2_a";
    std::string run = "KeyDown(right)\n";
    for (int hop = 0; hop < 40; ++hop) {
        run += "KeyDown(space)\nAwaitChunk(" + joinedChunk + " 0.3)\nKeyUp(space)\nAwaitChunk(" + joinedChunk +
               " 0.45)\n";
    }
    run += "KeyUp(right)\n";
    // A character left behind, or caught by an enemy, once the other has stopped, brings both back at
    // the start point; a report made while they come back finds the level's enemies gone. Each
    // reports only with both characters in play, after a wait in which such a return would have come.
    const std::string settled = "AwaitPlayers(30)\n";
    start(first, second, onlineScriptPlaying(first, kQuickMatch, run + settled + realTime(8.0f) + settled, 1.0f));
    awaitTheFirstRoom();
    start(second, first,
          onlineScriptPlaying(second, kQuickMatch, realTime(2.0f) + run + settled + realTime(6.0f) + settled, 1.0f));
    finish(first);
    finish(second);
    SCOPED_TRACE(describe(first) + "\n" + describe(second));
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.status;
    EXPECT_NE(readText(first.log()).find("The peer's chunk confirmations are held 2"), std::string::npos);

    const std::vector<Report> host = readReports(first.report());
    const std::vector<Report> guest = readReports(second.report());
    expectBothPlayTheSameLevel(host, guest);
    const std::string joined = "level: chunk \"" + joinedChunk + "\" integrated at column 176";
    EXPECT_NE(readText(first.log()).find(joined), std::string::npos) << "the host joined the next level";
    EXPECT_NE(readText(second.log()).find(joined), std::string::npos) << "the guest joined the next level";
    for (const Report* report : {&host[2], &guest[2]}) {
        EXPECT_NE(report->values.at("level").find("w1_2.txt"), std::string::npos);
    }
    const std::vector<std::string> hostObjects = sharedObjectsOfChunk(host[2], joinedChunk);
    EXPECT_FALSE(hostObjects.empty());
    EXPECT_EQ(hostObjects, sharedObjectsOfChunk(guest[2], joinedChunk));
}

// The runtime ids of the player characters in the world (server objects of type 0) and of those drawn
// ("shown" lines) in each report of a machine, in order.
struct Characters
{
    std::set<std::string> inWorld;
    std::set<std::string> drawn;
};

std::vector<Characters> charactersOfReports(const std::string& path)
{
    std::vector<Characters> reports;
    std::istringstream lines(readText(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        std::string id;
        std::string type;
        words >> key >> id >> type;
        if (key == "report") {
            reports.emplace_back();
        } else if (reports.empty()) {
            continue;
        } else if (key == "object" && type == "0") {
            reports.back().inWorld.insert(id);
        } else if (key == "shown") {
            reports.back().drawn.insert(id);
        }
    }
    return reports;
}

// The host's character dies and both respawn every four seconds or so on a route that hops into
// what kills Pim near the first level's start, and the guest gets the host's reliable messages in
// bursts six seconds long, as a lossy link hands them on after its resends: a burst brings a respawn
// together with the deaths and the respawn that followed it. Every second the guest holds Pim and
// Lox and no more, draws what it holds, and it ends with the characters the host has.
TEST_F(PimloxOnline, RespawnsThatComeInABurstLeaveTheGuestWithTheHostsCharactersAlone)
{
    second.environment = {{"PIMLOX_NET_HOLD_RELIABLE", "6"}};
    const auto characters = [](const Machine& machine) { return machine.folder + "/characters.txt"; };
    const auto reportCharacters = [&](const Machine& machine) {
        return "Report(" + characters(machine) + ")\n";
    };
    // Right with a hop every half second, then back left to the start, where Lox stands, and a
    // while there.
    std::string route = "KeyDown(right)\n";
    for (int hop = 0; hop < 24; ++hop) {
        route += "KeyDown(space)\n" + realTime(0.3f) + "KeyUp(space)\n" + realTime(0.2f) +
                 reportCharacters(first);
    }
    route += "KeyUp(right)\nKeyDown(left)\n" + realTime(3.0f) + "KeyUp(left)\n";
    for (int tick = 0; tick < 12; ++tick) {
        route += realTime(1.0f) + reportCharacters(first);
    }
    std::string stand;
    for (int tick = 0; tick < 24; ++tick) {
        stand += realTime(1.0f) + reportCharacters(second);
    }
    start(first, second, onlineScriptPlaying(first, kQuickMatch, route, 30.0f));
    awaitTheFirstRoom();
    start(second, first, onlineScriptPlaying(second, kQuickMatch, stand, 4.0f));
    finish(first);
    finish(second);
    SCOPED_TRACE(describe(first) + "\n" + describe(second) + "\nhost's characters:\n" +
                 readText(characters(first)) + "\nguest's characters:\n" + readText(characters(second)));
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.status;
    EXPECT_NE(readText(second.log()).find("The peer's reliable messages are held 6"), std::string::npos);
    expectBothPlayTheSameLevel(readReports(first.report()), readReports(second.report()));

    const std::vector<Characters> host = charactersOfReports(characters(first));
    const std::vector<Characters> guest = charactersOfReports(characters(second));
    ASSERT_EQ(host.size(), 36u);
    ASSERT_EQ(guest.size(), 24u);
    std::set<std::set<std::string>> hostPairs;
    for (const Characters& report : host) {
        EXPECT_EQ(report.drawn, report.inWorld);
        hostPairs.insert(report.inWorld);
    }
    EXPECT_GE(hostPairs.size(), 3u) << "the route made respawns";
    for (size_t i = 0; i < guest.size(); ++i) {
        SCOPED_TRACE("the guest's report " + std::to_string(i));
        EXPECT_LE(guest[i].inWorld.size(), 2u);
        EXPECT_EQ(guest[i].drawn, guest[i].inWorld);
    }
    EXPECT_EQ(guest.back().inWorld, host.back().inWorld);
}

// Anyone who reaches a host's port, speaking the platform's wire form by hand: packets under any
// user id and lobby messages.
struct HostilePeer
{
    Platform::NetContext net;
    std::string host;

    // A packet framed as the platform frames them: the claimed user, the Steam channel, the bytes.
    void sendAs(uint64_t claimed, uint8_t steamChannel, const std::vector<uint8_t>& payload, bool reliable)
    {
        std::vector<uint8_t> bytes(9 + payload.size());
        for (int i = 0; i < 8; ++i) {
            bytes[size_t(i)] = uint8_t(claimed >> (8 * i));
        }
        bytes[8] = steamChannel;
        std::copy(payload.begin(), payload.end(), bytes.begin() + 9);
        net.send(host, reliable ? 0 : 1, bytes.data(), bytes.size(), reliable);
    }
    // A game packet: the packet type, a time stamp and the payload.
    static std::vector<uint8_t> framed(uint8_t type, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> bytes(9 + payload.size(), 0);
        bytes[0] = type;
        std::copy(payload.begin(), payload.end(), bytes.begin() + 9);
        return bytes;
    }
    // Every kind of abuse: packets under the claimed id, a one-byte ping answer, an empty packet,
    // a packet on no channel of the game's, one a byte past the reliable limit, a burst of garbage.
    void abuse(uint64_t claimed)
    {
        sendAs(claimed, 1, framed(3, {7}), false);
        sendAs(claimed, 1, framed(3, {}), true);
        sendAs(claimed, 0, {}, true);
        sendAs(claimed, 0, framed(0, {0xff, 0xff, 0xff, 0x7f}), true);
        sendAs(claimed, 9, framed(4, {1, 2, 3}), true);
        sendAs(claimed, 0, std::vector<uint8_t>(1048576 + 1, 0x5a), true);
        for (int i = 0; i < 50; ++i) {
            sendAs(claimed, uint8_t(i % 3), std::vector<uint8_t>(size_t(i * 37 % 1100), uint8_t(i)), i % 2 == 0);
        }
    }
    // Asks to enter the lobby as claimed; the answer's code, 0 when none came within 10 s.
    int join(uint64_t lobby, uint64_t claimed)
    {
        Platform::LobbyControl join;
        join.kind = Platform::LobbyControlKind::Join;
        join.version = Platform::kLobbyProtocolVersion;
        join.user = claimed;
        join.lobby = lobby;
        const std::vector<uint8_t> bytes = Platform::encodeLobbyControl(join);
        net.send(host, Platform::kLobbyControlChannel, bytes.data(), bytes.size(), true);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            net.waitForEvent(100);
            for (const Platform::NetEvent& event : net.receive()) {
                if (event.kind != Platform::NetEvent::Kind::Received || event.channel != Platform::kLobbyControlChannel) {
                    continue;
                }
                std::optional<Platform::LobbyControl> answer =
                    Platform::decodeLobbyControl(event.bytes.data(), event.bytes.size());
                if (answer && answer->kind == Platform::LobbyControlKind::Enter && answer->lobby == lobby) {
                    return answer->code;
                }
            }
        }
        return 0;
    }
};

// The id of the one lobby in the machine's lobby directory, 0 while there is none.
uint64_t listedLobby(const std::string& netFolder)
{
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(netFolder + "/lobbies", error)) {
        const std::string name = item.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            return std::stoull(name);
        }
    }
    return 0;
}

// A process's resident memory in bytes, from /proc; 0 once it is gone.
double residentBytes(pid_t pid)
{
    std::istringstream lines(readText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) * 1024.0;
        }
    }
    return 0.0;
}

// Throws seeded garbage at a host's port: datagrams of random bytes and datagrams shaped as ENet's
// (a header and commands of any number, channel, sequence and body) from a socket of its own, and
// random packets on every channel over an ENet link of its own.
struct Flood
{
    explicit Flood(int port) : host("127.0.0.1:" + std::to_string(port))
    {
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(uint16_t(port));
    }
    ~Flood() { ::close(socket); }

    void burst()
    {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int datagram = 0; datagram < 20; ++datagram) {
            std::vector<uint8_t> bytes;
            if (datagram % 2 == 0) {
                bytes.resize(size_t(std::uniform_int_distribution<int>(1, 1400)(random)));
                for (uint8_t& b : bytes) {
                    b = uint8_t(byte(random));
                }
            } else {
                // Peer id and flags, the sent time, then commands: number (with or without the
                // acknowledge flag), channel, reliable sequence number and a body.
                for (int i = 0; i < 4; ++i) {
                    bytes.push_back(uint8_t(byte(random)));
                }
                for (int command = std::uniform_int_distribution<int>(1, 6)(random); command > 0; --command) {
                    bytes.push_back(uint8_t(std::uniform_int_distribution<int>(1, 12)(random) | (byte(random) & 0x80)));
                    for (int i = std::uniform_int_distribution<int>(3, 60)(random); i > 0; --i) {
                        bytes.push_back(uint8_t(byte(random)));
                    }
                }
            }
            ::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        }
        for (int packet = 0; packet < 20; ++packet) {
            std::vector<uint8_t> bytes(size_t(std::uniform_int_distribution<int>(0, 3000)(random)));
            for (uint8_t& b : bytes) {
                b = uint8_t(byte(random));
            }
            const uint8_t channel = uint8_t(std::uniform_int_distribution<int>(0, 3)(random));
            net->send(host, channel, bytes.data(), bytes.size(), byte(random) < 128);
        }
        net->receive();
    }
    // Closes the flood's ENet link.
    void endLink() { net.reset(); }

    std::string host;
    sockaddr_in target{};
    int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::unique_ptr<Platform::NetContext> net = std::make_unique<Platform::NetContext>();
    std::mt19937 random{121};
};

// The heap bytes the program's own allocator had handed out and not freed at a report ("heap in use
// N"): the C library's account, or the address sanitizer's in the sanitizer build.
double heapInUse(const Report& report)
{
    std::istringstream words(report.values.at("heap"));
    std::string in;
    std::string use;
    double bytes = -1.0;
    words >> in >> use >> bytes;
    return in == "in" && use == "use" ? bytes : -1.0;
}

// Ten seconds of garbage at the port of a host in play with its guest: the heap the host holds grows
// by less than 8 MB and is back within 2 MB of where it was once the flood's link has ended, and both
// machines still play the level online together. The host reports its heap every half second. Where
// the C library serves the heap (which gives freed memory back at once here), its resident memory
// keeps the same bounds; the address sanitizer's allocator keeps freed pages and their shadow for its
// own later use, so there the resident memory is only printed.
TEST_F(PimloxOnline, AFloodOfGarbageAtAPlayingHostsPortNeitherHoldsMemoryNorEndsTheGame)
{
    first.environment = {{"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:"
                                          "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:"
                                          "allocator_release_to_os_interval_ms=0"},
                         {"MALLOC_TRIM_THRESHOLD_", "0"}};
    // Long enough for the settling, the flood and the return below with a margin on a slow machine:
    // on a quiet one they take about 20 s.
    const std::string heapReports = first.folder + "/heap.txt";
    std::string watch;
    for (int report = 0; report < 160; ++report) {
        watch += realTime(0.5f) + "Report(" + heapReports + ")\n";
    }
    start(first, second, onlineScriptPlaying(first, kQuickMatch, watch, 5.0f));
    awaitTheFirstRoom();
    start(second, first, onlineScriptPlaying(second, kQuickMatch, realTime(80.0f), 5.0f));
    Clock::time_point end = Clock::now() + std::chrono::seconds(120);
    while ((readReports(first.report()).size() < 2 || readReports(second.report()).size() < 2) &&
           Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(readReports(first.report()).size(), 2u) << describe(first) + "\n" + describe(second);
    ASSERT_EQ(readReports(second.report()).size(), 2u) << describe(first) + "\n" + describe(second);

    // The host's memory grows in its first seconds of play (what the level loads as it goes on): the
    // flood starts once it has held within 1 MB for 5 s.
    double before = residentBytes(first.pid);
    Clock::time_point steadySince = Clock::now();
    const Clock::time_point settling = Clock::now() + std::chrono::seconds(40);
    while (Clock::now() - steadySince < std::chrono::seconds(5) && Clock::now() < settling) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double now = residentBytes(first.pid);
        if (std::abs(now - before) > 1e6) {
            before = now;
            steadySince = Clock::now();
        }
    }
    ASSERT_LT(Clock::now(), settling) << "the host's memory never held steady";
    const double floodFrom = secondsNow();
    double most = before;
    {
        Flood flood(first.port);
        const Clock::time_point floodEnd = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < floodEnd) {
            flood.burst();
            flood.net->waitForEvent(2);
            most = std::max(most, residentBytes(first.pid));
        }
        flood.endLink();
    }
    const double linkEnded = secondsNow();
    // The host lets the link go when it closes or falls silent.
    double after = residentBytes(first.pid);
    const Clock::time_point settled = Clock::now() + std::chrono::seconds(15);
    while (after > before + 2e6 && Clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = residentBytes(first.pid);
    }
    // Until a heap report comes two seconds after the link ended.
    const auto reportedAfter = [&] {
        const std::vector<Report> reports = readReports(heapReports);
        return !reports.empty() && reports.back().at >= linkEnded + 2.0;
    };
    end = Clock::now() + std::chrono::seconds(30);
    while (!reportedAfter() && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    finish(first);
    finish(second);
    SCOPED_TRACE(describe(first) + "\n" + describe(second));
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.status;
    expectBothPlayTheSameLevel(readReports(first.report()), readReports(second.report()));

    double heapBefore = -1.0;
    double heapMost = -1.0;
    double heapAfter = -1.0;
    for (const Report& report : readReports(heapReports)) {
        const double heap = heapInUse(report);
        if (report.at < floodFrom) {
            heapBefore = heap;
        } else if (report.at <= linkEnded) {
            heapMost = std::max(heapMost, heap);
        } else if (report.at >= linkEnded + 2.0 && heapAfter < 0.0) {
            heapAfter = heap;
        }
    }
    std::printf("host heap in use: %.2f MB before the flood, at most %.2f MB during it, %.2f MB after; "
                "resident: %.2f MB, at most %.2f MB, %.2f MB\n",
                heapBefore / 1e6, heapMost / 1e6, heapAfter / 1e6, before / 1e6, most / 1e6, after / 1e6);
    ASSERT_GT(heapBefore, 0.0);
    ASSERT_GT(heapMost, 0.0) << "no heap report during the flood";
    ASSERT_GT(heapAfter, 0.0) << "no heap report after the link ended";
    EXPECT_LT(heapMost - heapBefore, 8e6);
    EXPECT_LT(heapAfter - heapBefore, 2e6);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(most - before, 8e6);
    EXPECT_LT(after - before, 2e6);
#endif
}

// The UDP bytes a second one process sent between two of its reports, from the network hosts' own
// counters ("net sent N received M").
double sentPerSecond(const Report& from, const Report& to)
{
    const auto sent = [](const Report& report) {
        std::istringstream words(report.values.at("net"));
        std::string word;
        double bytes = -1.0;
        words >> word >> bytes;
        return bytes;
    };
    return (sent(to) - sent(from)) / (to.at - from.at);
}

// Two pairs play the same minute side by side, on the same machine's load. In one pair both players
// have no push-to-talk key, so their voice chat sends whatever the microphone (the dummy audio
// driver's, which captures silence) records; in the other both have a push-to-talk key they never
// press, so no voice goes out. Silence is not sent: each way the first pair's bytes a second stay
// within 1.3 times the second pair's.
TEST_F(PimloxOnline, VoiceChatThatCapturesSilenceSendsAboutAsMuchAsNoVoiceChat)
{
    preparePair(third, fourth, "quiet-");
    // The display bytes (a window, no antialiasing), then the push-to-talk key: none, or "v".
    for (Machine* machine : {&first, &second, &third, &fourth}) {
        const char pushToTalk = machine == &first || machine == &second ? '\0' : 'v';
        std::ofstream(machine->folder + "/user/pimlox/usersettings.bin", std::ios::binary)
            << '\1' << '\1' << pushToTalk;
    }
    // A minute and more of hopping where the players stand: runs right and left drift with the
    // machine's speed, and a pair ran on out of the first level into the next and the hub.
    std::string run;
    for (int hop = 0; hop < 88; ++hop) {
        run += "KeyDown(space)\n" + realTime(0.3f) + "KeyUp(space)\n" + realTime(0.45f);
    }
    start(first, second, onlineScriptPlaying(first, kQuickMatch, run, 8.0f));
    start(third, fourth, onlineScriptPlaying(third, kQuickMatch, run, 8.0f));
    awaitTheFirstRoom();
    start(second, first, onlineScriptPlaying(second, kQuickMatch, run, 8.0f));
    awaitTheFirstRoom("quiet-");
    start(fourth, third, onlineScriptPlaying(fourth, kQuickMatch, run, 8.0f));
    for (Machine* machine : {&first, &second, &third, &fourth}) {
        finish(*machine);
    }
    SCOPED_TRACE(describe(first) + "\n" + describe(second) + "\n" + describe(third) + "\n" + describe(fourth));
    for (const Machine* machine : {&first, &second, &third, &fourth}) {
        ASSERT_TRUE(WIFEXITED(machine->status) && WEXITSTATUS(machine->status) == 0) << machine->status;
    }
    const std::vector<Report> host = readReports(first.report());
    const std::vector<Report> guest = readReports(second.report());
    const std::vector<Report> quietHost = readReports(third.report());
    const std::vector<Report> quietGuest = readReports(fourth.report());
    expectBothPlayTheSameLevel(host, guest);
    expectBothPlayTheSameLevel(quietHost, quietGuest);
    // From the report once the level is in play to the one after the minute.
    const std::pair<const char*, double> ways[] = {
        {"host to guest", sentPerSecond(host[1], host[2]) / sentPerSecond(quietHost[1], quietHost[2])},
        {"guest to host", sentPerSecond(guest[1], guest[2]) / sentPerSecond(quietGuest[1], quietGuest[2])}};
    for (const auto& [way, ratio] : ways) {
        EXPECT_LE(ratio, 1.3) << way;
    }
    std::printf("bytes a second with voice over without, in %.1f s: host to guest %.1f / %.1f, guest to host "
                "%.1f / %.1f\n",
                host[2].at - host[1].at, sentPerSecond(host[1], host[2]), sentPerSecond(quietHost[1], quietHost[2]),
                sentPerSecond(guest[1], guest[2]), sentPerSecond(quietGuest[1], quietGuest[2]));
}


// A host waits in its room while a stranger at its port sends packets under the coming guest's id
// and its own, a one-byte ping answer, empty and oversized packets and garbage, and asks to enter
// under the host's own id. The real guest still joins; once the room is closed the stranger's join
// is refused as full, a join under another id than the one its link first named is refused, and its
// packets under the guest's id change nothing. Neither program aborts
// nor waits: both play the same level with the same objects, and no dialog shows.
TEST_F(PimloxOnline, AStrangerAtTheHostsPortNeitherEndsNorHoldsTheGameAndTheRealGuestJoins)
{
    constexpr uint64_t kHostId = 1717;
    constexpr uint64_t kGuestId = 4242;
    first.environment = {{"PIMLOX_STEAM_ID", std::to_string(kHostId)}};
    second.environment = {{"PIMLOX_STEAM_ID", std::to_string(kGuestId)}};
    start(first, second, onlineScript(first, kQuickMatch, 6.0f, 4.0f));
    const std::string net = folder.file("net");
    Clock::time_point end = Clock::now() + std::chrono::seconds(90);
    while (listedLobby(net) == 0 && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const uint64_t lobby = listedLobby(net);
    ASSERT_NE(lobby, 0u) << describe(first);

    HostilePeer stranger;
    ASSERT_TRUE(stranger.net.isOpen());
    stranger.host = "127.0.0.1:" + std::to_string(first.port);
    stranger.abuse(kGuestId);
    stranger.abuse(kHostId);
    EXPECT_EQ(stranger.join(lobby, kHostId), 5) << "the host's own id is refused";

    start(second, first, onlineScript(second, kQuickMatch, 6.0f, 4.0f));
    // Once the guest plays, the room is closed.
    end = Clock::now() + std::chrono::seconds(120);
    while (readReports(second.report()).size() < 2 && Clock::now() < end) {
        stranger.abuse(kGuestId);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    HostilePeer late;
    late.host = stranger.host;
    EXPECT_EQ(late.join(lobby, 5555), 4) << "a closed room is full to anyone";
    EXPECT_EQ(stranger.join(lobby, 5555), 5) << "a link speaks for the one user it named first";
    EXPECT_EQ(stranger.join(lobby, kGuestId), 5) << "the guest's id is its link's";
    stranger.abuse(kGuestId);
    finish(first);
    finish(second);
    SCOPED_TRACE(describe(first) + "\n" + describe(second));
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.status;
    const std::vector<Report> host = readReports(first.report());
    const std::vector<Report> guest = readReports(second.report());
    expectBothPlayTheSameLevel(host, guest);
    // Only the host spawns the level's objects. Diamond rains (6), totems (9) and trinks (12) are
    // mirrored to the guest by their states, as client objects: they are server objects of the host
    // alone, which collects them when either player's character touches them there.
    for (const char* type : {"6", "9", "12"}) {
        size_t onHost = 0;
        size_t onGuest = 0;
        for (const Report* report : {&host[2], &guest[2]}) {
            for (const auto& [id, object] : report->objects) {
                std::istringstream words(object);
                std::string kind;
                words >> kind;
                (report == &host[2] ? onHost : onGuest) += kind == type ? 1 : 0;
            }
        }
        EXPECT_GT(onHost, 0u) << "objects of type " << type << " on the host";
        EXPECT_EQ(onGuest, 0u) << "objects of type " << type << " on the guest";
    }
}

// How a room's owner turns an invited player away: it never answers at its address (no one is
// there), the room is full, the room is gone, or the owner's host is there but never answers.
struct Refusal
{
    const char* name;
    // The answer's code; 0 for none.
    int code;
    bool ownerListens;
    // The code the joiner's log names.
    int logged;
};

// A player invited to a room waits in the main menu, which takes up the invitation; the room's
// owner (this test) refuses the entry in one of four ways. The joiner neither aborts nor waits for
// good: it shows the network error dialog, and its button leads to the menus.
TEST_F(PimloxOnline, AnInvitedJoinRefusedInAnyWayShowsTheNetworkErrorAndTheMenus)
{
    const Refusal refusals[] = {{"silent-owner", 0, false, 5},
                                {"full", 4, true, 4},
                                {"closed", 2, true, 2},
                                {"silent-host", 0, true, 5}};
    struct Case
    {
        Refusal refusal;
        Machine joiner;
        Machine unused;
        uint64_t lobby = 0;
        std::unique_ptr<Platform::NetContext> owner;
        std::string ownerAddress;
        bool done = false;
    };
    std::vector<Case> cases;
    for (const Refusal& refusal : refusals) {
        Case c;
        c.refusal = refusal;
        c.joiner.name = "client";
        c.joiner.folder = folder.file(refusal.name);
        std::filesystem::create_directories(c.joiner.folder + "/user/pimlox/net/invites");
        std::filesystem::create_directories(c.joiner.folder + "/home");
        c.joiner.port = freePort();
        c.joiner.environment = {{"PIMLOX_AUTO_ACCEPT_INVITES", "1"}};
        c.unused.port = freePort();
        c.lobby = 9000 + cases.size();
        if (refusal.ownerListens) {
            c.owner = std::make_unique<Platform::NetContext>("127.0.0.1");
            ASSERT_TRUE(c.owner->isOpen());
            c.ownerAddress = c.owner->getAddress();
        } else {
            c.ownerAddress = "127.0.0.1:" + std::to_string(freePort());
        }
        cases.push_back(std::move(c));
    }
    // Each lobby file names this process as the owner and is kept fresh while the joiner runs.
    auto announce = [](const Case& c) {
        Platform::LobbyEntry entry;
        entry.id = c.lobby;
        entry.version = Platform::kLobbyProtocolVersion;
        entry.owner = 99;
        entry.pid = int32_t(getpid());
        entry.address = c.ownerAddress;
        entry.type = 1;
        entry.max = 2;
        entry.members = 1;
        entry.name = "room";
        entry.heartbeat = Platform::wallClockMs();
        Platform::LobbyDirectory(c.joiner.folder + "/user/pimlox/net/lobbies").write(entry);
    };
    std::string watch;
    for (int report = 0; report < 40; ++report) {
        watch += realTime(0.5f) + "Report(REPORT)\n";
    }
    for (Case& c : cases) {
        announce(c);
        std::ofstream(c.joiner.folder + "/user/pimlox/net/invites/" + std::to_string(c.lobby)) << "friend 99\n";
        std::string script = realTime(1.0f) + press("space") + realTime(2.5f) + "AwaitSound(60)\n" +
                             press("space") + watch + press("return") + "AwaitState(2 10)\nReport(REPORT)\n";
        for (size_t at = script.find("REPORT"); at != std::string::npos; at = script.find("REPORT")) {
            script.replace(at, 6, c.joiner.report());
        }
        start(c.joiner, c.unused, script);
    }
    const Clock::time_point end = Clock::now() + std::chrono::seconds(240);
    size_t running = cases.size();
    while (running > 0 && Clock::now() < end) {
        for (Case& c : cases) {
            if (c.done) {
                continue;
            }
            announce(c);
            if (c.owner) {
                for (const Platform::NetEvent& event : c.owner->receive()) {
                    std::optional<Platform::LobbyControl> join =
                        event.kind == Platform::NetEvent::Kind::Received && event.channel == Platform::kLobbyControlChannel
                            ? Platform::decodeLobbyControl(event.bytes.data(), event.bytes.size())
                            : std::nullopt;
                    if (join && join->kind == Platform::LobbyControlKind::Join && c.refusal.code != 0) {
                        Platform::LobbyControl answer;
                        answer.kind = Platform::LobbyControlKind::Enter;
                        answer.lobby = join->lobby;
                        answer.code = uint8_t(c.refusal.code);
                        const std::vector<uint8_t> bytes = Platform::encodeLobbyControl(answer);
                        c.owner->send(event.peer, Platform::kLobbyControlChannel, bytes.data(), bytes.size(), true);
                    }
                }
            }
            if (waitpid(c.joiner.pid, &c.joiner.status, WNOHANG) == c.joiner.pid) {
                c.joiner.pid = -1;
                c.done = true;
                --running;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.refusal.name) + "\n" + describe(c.joiner));
        if (c.joiner.pid > 0) {
            ::kill(c.joiner.pid, SIGKILL);
            finish(c.joiner);
            ADD_FAILURE() << "the joiner did not end";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(c.joiner.status) && WEXITSTATUS(c.joiner.status) == 0) << c.joiner.status;
        const std::vector<Report> reports = readReports(c.joiner.report());
        ASSERT_EQ(reports.size(), 41u);
        EXPECT_TRUE(std::any_of(reports.begin(), reports.end() - 1,
                                [](const Report& r) { return r.values.at("dialog") == " 1"; }))
            << "the network error dialog showed";
        EXPECT_EQ(reports.back().values.at("state"), " 2");
        EXPECT_EQ(reports.back().values.at("dialog"), " 0");
        EXPECT_NE(readText(c.joiner.log()).find("the lobby refused the entry (" + std::to_string(c.refusal.logged) + ")"),
                  std::string::npos);
    }
}

} // namespace
