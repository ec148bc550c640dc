#include "Play/ScriptCommands.h"

#include "Play/GameState.h"

#include "Application/NetworkServices.h"
#include "Application/PimLoxApp.h"
#include "Application/ServerServices.h"
#include "Application/SoundManager.h"
#include "Application/StateManager.h"
#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Presentation/LevelServices.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Log.h"
#include "Foundation/Vector2.h"
#include "Foundation/Random.h"
#include "Foundation/Sha1.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Foundation/StringUtils.h"

#include "animation/PAnimationNetworkInstance.h"
#include "framework/FWHeapCount.h"
#include "framework/FWWindow.h"
#include "framework/PApplication.h"
#include "framework/PApplicationScript.h"
#include "framework/PRenderBackEnd.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "cg/Cg.h"
#include "input/VirtualGamepad.h"
#include "net/NetContext.h"
#include "window/WindowControl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <charconv>
#include <ctime>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
// The most frames one Run command runs.
constexpr long kLongestRun = 1000000;
constexpr std::chrono::seconds kLongestChunkRead{60};
// The largest mouse move of one command, in pixels either way.
constexpr long kLongestMouseMove = 100000;
constexpr float kDefaultLoadingTimeOut = 30.0f;
// The longest time-out a script may ask for.
constexpr float kLongestLoadingTimeOut = 600.0f;
// The longest a RealTime or AwaitState command runs, in seconds.
constexpr float kLongestRealTime = 600.0f;

struct PadControl
{
    const char* name;
    // The back-end's axis (stick) or button number.
    int number;
    bool stick;
    // Sticks read y upwards in a script and downwards in the back-end.
    bool flipped;
};

constexpr PadControl kPadControls[] = {
    {"lx", 0, true, false},    {"ly", 1, true, true},      {"rx", 2, true, false},   {"ry", 3, true, true},
    {"a", 0, false, false},    {"b", 1, false, false},     {"x", 2, false, false},   {"y", 3, false, false},
    {"back", 6, false, false}, {"start", 7, false, false}, {"up", 11, false, false}, {"down", 12, false, false},
    {"left", 13, false, false}, {"right", 14, false, false},
};

std::unique_ptr<Platform::VirtualGamepad>& virtualPad()
{
    static std::unique_ptr<Platform::VirtualGamepad> pad;
    return pad;
}

const PadControl* findControl(const std::string& name)
{
    for (const PadControl& control : kPadControls) {
        if (name == control.name) {
            return &control;
        }
    }
    return nullptr;
}

bool padCommand(Ruviv::PApplication&, const char* arguments)
{
    std::unique_ptr<Platform::VirtualGamepad>& pad = virtualPad();
    if (std::strcmp(arguments, "unplug") == 0) {
        pad.reset();
        return true;
    }
    if (pad == nullptr) {
        pad = std::make_unique<Platform::VirtualGamepad>();
        if (!pad->isPluggedIn()) {
            pad.reset();
            Log::write("Pad: the virtual pad cannot be plugged in");
            return false;
        }
    }
    std::istringstream words(arguments);
    std::string name;
    while (words >> name) {
        const PadControl* control = findControl(name);
        float value = 0.0f;
        if (control == nullptr || !(words >> value) || !std::isfinite(value) ||
            (!control->stick && value != 0.0f && value != 1.0f)) {
            Log::write(std::string("Pad: badly formed command Pad(") + arguments +
                       "): a stick lx, ly, rx, ry and -1..1 or a button and 0 or 1");
            return false;
        }
        if (control->stick) {
            const float scaled = std::fmax(-1.0f, std::fmin(1.0f, control->flipped ? -value : value)) * 32767.0f;
            pad->setAxis(control->number, static_cast<int16_t>(std::lround(scaled)));
        } else {
            pad->setButton(control->number, value != 0.0f);
        }
    }
    return true;
}

// A level is in play and none of its chunks is loading.
bool isStreamingIdle()
{
    const auto* game = dynamic_cast<const GameState*>(StateManager::getInstance().getGameState());
    return game != nullptr && StateManager::getInstance().getCurrentState() == game &&
           game->getPhase() == kPhasePlaying && !getLevelServices().isLoading();
}

// Reads exactly count whole numbers, each within -limit..limit, and nothing after them.
bool readWholeNumbers(const char* arguments, long* values, int count, long limit)
{
    const char* at = arguments;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        values[i] = std::strtol(at, &end, 10);
        if (end == at || values[i] < -limit || values[i] > limit) {
            return false;
        }
        at = end;
    }
    while (*at == ' ' || *at == '\t' || *at == ',') {
        ++at;
    }
    return *at == '\0';
}

bool mouseMoveCommand(Ruviv::PApplication& application, const char* arguments)
{
    long motion[2] = {0, 0};
    auto* game = dynamic_cast<PimLoxApp*>(&application);
    if (game == nullptr || !readWholeNumbers(arguments, motion, 2, kLongestMouseMove)) {
        Log::write(std::string("MouseMove: badly formed command MouseMove(") + arguments +
                   "): two whole numbers of pixels");
        return false;
    }
    game->onMouseDelta(static_cast<int>(motion[0]), static_cast<int>(motion[1]));
    return true;
}

bool clickCommand(Ruviv::PApplication& application, const char* arguments)
{
    long at[2] = {0, 0};
    Ruviv::FWWindow* window = application.getWindow();
    if (!readWholeNumbers(arguments, at, 2, kLongestMouseMove)) {
        Log::write(std::string("Click: badly formed command Click(") + arguments +
                   "): two whole numbers of window pixels");
        return false;
    }
    if (window == nullptr || !Platform::queueMouseClick(window->getNativeHandle(), static_cast<int>(at[0]),
                                                        static_cast<int>(at[1]))) {
        Log::write(std::string("Click: the click at ") + arguments + " could not be queued for the window");
        return false;
    }
    return true;
}

// Where the frames that Run runs are hashed, and how often.
struct FrameHashing
{
    std::ofstream file;
    long every = 0;
    // Frames run by Run since the script started.
    long frame = 0;
    SimulationDigest digest = nullptr;
};

FrameHashing& hashing()
{
    static FrameHashing state;
    return state;
}

std::string glText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "unknown";
}

// The SHA-1 of the frame's rows of RGB bytes as the window holds them, bottom row first; "none" when
// the frame cannot be read.
std::string pictureDigest(Ruviv::PApplication& application)
{
    const Ruviv::PRenderBackEnd* backEnd = Ruviv::getRenderBackEnd();
    Ruviv::PRenderInterface* renderInterface = application.getRenderInterface();
    const bool fromRenderInterface = renderInterface != nullptr && backEnd != nullptr &&
                                     backEnd->getFrameBufferInfo != nullptr &&
                                     backEnd->readFrameBuffer != nullptr;
    Ruviv::FWWindow* window = application.getWindow();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    if (!fromRenderInterface && window == nullptr) {
        return "none";
    }
    const Ruviv::PResult info = fromRenderInterface
                                    ? backEnd->getFrameBufferInfo(renderInterface, width, height, pitch)
                                    : window->getFrameBufferInfo(width, height, pitch);
    if (info != Ruviv::PE_RESULT_NO_ERROR || width == 0 || height == 0 || pitch < 3 * width) {
        return "none";
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * height);
    const Ruviv::PResult read = fromRenderInterface ? backEnd->readFrameBuffer(renderInterface, pixels.data())
                                                    : window->readFrameBuffer(pixels.data());
    if (read != Ruviv::PE_RESULT_NO_ERROR) {
        return "none";
    }
    // The padding at the end of each row is not part of the picture.
    std::vector<uint8_t> rows;
    rows.reserve(static_cast<size_t>(width) * 3 * height);
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* from = pixels.data() + static_cast<size_t>(row) * pitch;
        rows.insert(rows.end(), from, from + static_cast<size_t>(width) * 3);
    }
    Sha1::Digest digest;
    Sha1::digest(rows.data(), rows.size(), digest);
    char text[Sha1::kHexLength + 1];
    Sha1::toHex(digest, text);
    return text;
}

bool frameHashCommand(Ruviv::PApplication&, const char* arguments)
{
    FrameHashing& state = hashing();
    char* end = nullptr;
    const long every = std::strtol(arguments, &end, 10);
    while (end != nullptr && (*end == ' ' || *end == '\t' || *end == ',')) {
        ++end;
    }
    const std::string fileName = end != nullptr ? end : "";
    if (end == arguments || every < 0 || every > kLongestRun || (every > 0 && fileName.empty())) {
        Log::write(std::string("FrameHash: badly formed command FrameHash(") + arguments +
                   "): a frame interval and a file, or 0");
        return false;
    }
    state.file.close();
    state.every = every;
    if (every == 0) {
        return true;
    }
    state.file.open(fileName, std::ios::binary | std::ios::trunc);
    if (!state.file) {
        Log::write("FrameHash: cannot write " + fileName);
        state.every = 0;
        return false;
    }
    state.file << "renderer " << glText(GL_RENDERER) << "\nversion " << glText(GL_VERSION) << "\n";
    // How many frames loading took depends on the machine; the hashed frames must not.
    if (const char* fixed = std::getenv("PIMLOX_RANDOM_SEED"); fixed != nullptr && fixed[0] != '\0') {
        uint32_t seed = 0;
        const char* last = fixed + std::strlen(fixed);
        const auto [stop, error] = std::from_chars(fixed, last, seed);
        if (error == std::errc() && stop == last) {
            seedRandom(seed);
        }
    }
    return true;
}

// A recorded run must give the same frames on a busy machine as on an idle one: a chunk a loading
// thread is reading reaches the level in the first frame after the read ends, so before each frame
// the run waits for the reads in flight (at most kLongestChunkRead, then it goes on and says so).
void awaitChunkReads()
{
    const auto deadline = std::chrono::steady_clock::now() + kLongestChunkRead;
    const Level* level = getLevelServices().getLevel();
    while (level != nullptr && level->isReadingChunks()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Log::write("Run: a chunk is still being read after 60 seconds; the frames go on without it");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool awaitLoadingCommand(Ruviv::PApplication& application, const char* arguments)
{
    float timeOut = kDefaultLoadingTimeOut;
    char rest = 0;
    if (arguments[0] != '\0' && (std::sscanf(arguments, "%f %c", &timeOut, &rest) != 1 || !(timeOut > 0.0f) ||
                                 timeOut > kLongestLoadingTimeOut)) {
        Log::write(std::string("AwaitLoading: badly formed command AwaitLoading(") + arguments +
                   "): a time-out above 0 and up to 600 seconds");
        return false;
    }
    const auto frames = static_cast<int>(std::ceil(timeOut / kFrameSeconds));
    for (int frame = 0; frame < frames; ++frame) {
        if (isStreamingIdle()) {
            return true;
        }
        // In a recorded run the frames spent loading count as Run's do: the same number of them
        // whatever the reads took.
        if (hashing().every != 0) {
            awaitChunkReads();
        }
        if (!Ruviv::PApplicationScriptProxy::advance(application, kFrameSeconds)) {
            return false;
        }
        if (!application.Render()) {
            return false;
        }
        // A waiting frame is never swapped: it is finished here, or the driver keeps every such
        // frame's streaming buffers (megabytes each in a level) until a swap that may never come. A
        // flush alone hands the frame over but still leaves the buffers of a level's frames waiting.
        glFinish();
    }
    if (isStreamingIdle()) {
        return true;
    }
    Log::write("AwaitLoading: no level is in play with its chunks loaded after " + std::to_string(frames) +
               " frames; the script ends");
    return false;
}

bool runCommand(Ruviv::PApplication& application, const char* arguments)
{
    long frames = 0;
    if (!readWholeNumbers(arguments, &frames, 1, kLongestRun) || frames < 1) {
        Log::write(std::string("Run: badly formed command Run(") + arguments + "): 1 to 1000000 frames");
        return false;
    }
    FrameHashing& state = hashing();
    for (long i = 0; i < frames; ++i) {
        if (state.every != 0) {
            awaitChunkReads();
        }
        if (!Ruviv::PApplicationScriptProxy::advance(application, kFrameSeconds)) {
            return false;
        }
        ++state.frame;
        if (state.every == 0 || state.frame % state.every != 0) {
            continue;
        }
        if (!application.Render()) {
            return false;
        }
        const auto frame = static_cast<uint32_t>(state.frame);
        state.file << frame << " picture " << pictureDigest(application) << "\n"
                   << frame << " simulation " << (state.digest != nullptr ? state.digest(frame) : "none")
                   << "\n";
        state.file.flush();
    }
    return true;
}

ObjectListing& objectListing()
{
    static ObjectListing listing = nullptr;
    return listing;
}

// Reads a number of seconds above 0 and up to kLongestRealTime, and nothing after it.
bool readSeconds(const char* text, float& seconds)
{
    char rest = 0;
    return std::sscanf(text, "%f %c", &seconds, &rest) == 1 && seconds > 0.0f && seconds <= kLongestRealTime;
}

// Runs frames of 1/60 s, each started when its time on the wall clock comes (at once when the frames
// fall behind), for seconds or until done holds; false when a frame fails.
template <typename Done> bool runRealTime(Ruviv::PApplication& application, float seconds, Done done)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(kFrameSeconds));
    const auto frames = static_cast<long>(std::ceil(seconds / kFrameSeconds));
    for (long count = 0; count < frames && !done(); ++count) {
        std::this_thread::sleep_until(start + frame * count);
        if (!Ruviv::PApplicationScriptProxy::advance(application, kFrameSeconds)) {
            return false;
        }
    }
    return true;
}

bool realTimeCommand(Ruviv::PApplication& application, const char* arguments)
{
    float seconds = 0.0f;
    if (!readSeconds(arguments, seconds)) {
        Log::write(std::string("RealTime: badly formed command RealTime(") + arguments +
                   "): seconds above 0 and up to 600");
        return false;
    }
    return runRealTime(application, seconds, [] { return false; });
}

bool awaitStateCommand(Ruviv::PApplication& application, const char* arguments)
{
    long state = 0;
    char* end = nullptr;
    state = std::strtol(arguments, &end, 10);
    float seconds = 0.0f;
    if (end == arguments || state < 0 || state > kLongestRun || !readSeconds(end, seconds)) {
        Log::write(std::string("AwaitState: badly formed command AwaitState(") + arguments +
                   "): a state id and seconds above 0 and up to 600");
        return false;
    }
    StateManager& states = StateManager::getInstance();
    return runRealTime(application, seconds, [&] { return states.getCurrentStateId() == state; });
}

bool awaitPlayCommand(Ruviv::PApplication& application, const char* arguments)
{
    float seconds = 0.0f;
    if (!readSeconds(arguments, seconds)) {
        Log::write(std::string("AwaitPlay: badly formed command AwaitPlay(") + arguments +
                   "): seconds above 0 and up to 600");
        return false;
    }
    return runRealTime(application, seconds, isStreamingIdle);
}

// Reads a name (the text before the last space, without spaces at either end) and the seconds after it.
bool readNameAndSeconds(const char* arguments, std::string& name, float& seconds)
{
    const std::string text = arguments;
    const size_t end = text.find_last_not_of(" \t");
    const size_t space = end == std::string::npos ? std::string::npos : text.find_last_of(" \t", end);
    if (space == std::string::npos) {
        return false;
    }
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t", space);
    if (first == std::string::npos || last == std::string::npos || first > last) {
        return false;
    }
    name = text.substr(first, last - first + 1);
    return readSeconds(text.c_str() + space + 1, seconds);
}

// The level in play holds the chunk of that name (as the log names it, "chunks/w1_2_a") in its map.
bool isChunkIntegrated(const std::string& name)
{
    const Level* level = getLevelServices().getLevel();
    if (level == nullptr) {
        return false;
    }
    const std::vector<std::unique_ptr<ChunkSlot>>& slots = level->getSlots();
    return std::any_of(slots.begin(), slots.end(), [&](const std::unique_ptr<ChunkSlot>& slot) {
        return slot->isIntegrated() && slot->getChunkName() == name;
    });
}

bool awaitChunkCommand(Ruviv::PApplication& application, const char* arguments)
{
    std::string name;
    float seconds = 0.0f;
    if (!readNameAndSeconds(arguments, name, seconds)) {
        Log::write(std::string("AwaitChunk: badly formed command AwaitChunk(") + arguments +
                   "): a chunk name and seconds above 0 and up to 600");
        return false;
    }
    return runRealTime(application, seconds, [&] { return isChunkIntegrated(name); });
}

// Another process (a peer's script, say) tells this one it has got somewhere by making a file.
bool awaitFileCommand(Ruviv::PApplication& application, const char* arguments)
{
    std::string path;
    float seconds = 0.0f;
    if (!readNameAndSeconds(arguments, path, seconds)) {
        Log::write(std::string("AwaitFile: badly formed command AwaitFile(") + arguments +
                   "): a path and seconds above 0 and up to 600");
        return false;
    }
    return runRealTime(application, seconds, [&] {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
}

// Both characters are in play: neither is gone, dying or waiting to come back.
bool arePlayersInPlay()
{
    constexpr int32_t kDyingState = 2;
    ServerServices& server = getServerServices();
    Vector2 position;
    for (int32_t slot = 0; slot < 2; ++slot) {
        if (!server.getPlayerPosition(slot, position) || server.getPlayerState(slot) == kDyingState) {
            return false;
        }
    }
    return isStreamingIdle();
}

bool awaitPlayersCommand(Ruviv::PApplication& application, const char* arguments)
{
    float seconds = 0.0f;
    if (!readSeconds(arguments, seconds)) {
        Log::write(std::string("AwaitPlayers: badly formed command AwaitPlayers(") + arguments +
                   "): seconds above 0 and up to 600");
        return false;
    }
    return runRealTime(application, seconds, arePlayersInPlay);
}

// Waits on the wall clock, running no frame, until the sound data has loaded on its thread, so the
// frame on which the splash screens give way to the menus does not hang on how long that took.
bool awaitSoundCommand(Ruviv::PApplication&, const char* arguments)
{
    float seconds = 0.0f;
    if (!readSeconds(arguments, seconds)) {
        Log::write(std::string("AwaitSound: badly formed command AwaitSound(") + arguments +
                   "): seconds above 0 and up to 600");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<float>(seconds);
    for (const SoundManager* sound = getSoundManager(); sound != nullptr && sound->isLoading();) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Log::write("AwaitSound: the sound data is still loading after " + std::to_string(seconds) +
                       " seconds; the script ends");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool unscriptedCommand(Ruviv::PApplication& application, const char* arguments)
{
    float seconds = 0.0f;
    if (!readSeconds(arguments, seconds)) {
        Log::write(std::string("Unscripted: badly formed command Unscripted(") + arguments +
                   "): seconds above 0 and up to 600");
        return false;
    }
    application.runUnscripted(seconds);
    return true;
}

// The seconds the calling thread has spent ready to run but waiting for a processor, as the
// scheduler counts them (Linux's schedstat: time on a processor, time waiting in a run queue, time
// slices, in nanoseconds); negative where the system does not tell.
double processorWaitSeconds()
{
    std::ifstream file("/proc/thread-self/schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (!(file >> running >> waiting)) {
        return -1.0;
    }
    return static_cast<double>(waiting) * 1e-9;
}

bool reportCommand(Ruviv::PApplication& application, const char* arguments)
{
    std::ofstream file(arguments, std::ios::binary | std::ios::app);
    if (arguments[0] == '\0' || !file) {
        Log::write(std::string("Report: cannot write \"") + arguments + "\"");
        return false;
    }
    StateManager& states = StateManager::getInstance();
    const NetworkServices& network = getNetworkServices();
    const auto* dialog = dynamic_cast<const Popup*>(states.getState(kDialogPopupId));
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    file << "report at " << std::to_string(now) << "\nframes " << application.getFrameCount() << "\ncpu "
         << std::to_string(static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9);
    const double waited = processorWaitSeconds();
    if (waited >= 0.0) {
        file << "\nprocessor wait " << std::to_string(waited);
    }
    file << "\nstate " << states.getCurrentStateId() << "\nmode "
         << network.getMode() << "\nguest " << (network.isGuest() ? 1 : 0) << "\ndialog "
         << (dialog != nullptr && states.isPopupShown(dialog) ? 1 : 0) << "\nlevel";
    for (const std::string& name : getLevelServices().getLevelNames()) {
        file << ' ' << name;
    }
    file << '\n';
    // Every evaluation the animation networks have run since the start, so that reports of
    // successive frames show how many ran in between.
    // Whether the playground's message is on the screen.
    const auto* game = dynamic_cast<const GameState*>(states.getGameState());
    file << "playground " << (game != nullptr && game->isPlaygroundTextShown() ? 1 : 0) << '\n';
    // The diamonds per chunk that the players picked up and that came into play, as the totems count.
    if (auto* playing = dynamic_cast<GameState*>(states.getGameState())) {
        for (const ScoreHelper::ChunkCounts& counts : playing->getScoreHelper().getAllCounts()) {
            file << "diamonds " << counts.chunk << " collected " << counts.collected << " of "
                 << counts.encountered << '\n';
        }
    }
    file << "animation evaluations " << Ruviv::PAnimationNetworkInstance::getEvaluationCount() << '\n';
    // The vertex and fragment program pairs linked since the start: programs prepared while the
    // content loads are not linked again at their first draw.
    file << "program links " << Platform::cgGetCounters().pairLinks << '\n';
    // The GL draw calls since the start, with the triangles and elements they asked for.
    const Ruviv::PCoreGLRenderInterface::DrawCounts& draws = Ruviv::PCoreGLRenderInterface::getDrawCounts();
    file << "draws " << draws.draws << " triangles " << draws.triangles << " elements " << draws.elements << '\n';
    // The heap blocks allocated since the start, where the program counts them, and the bytes of the
    // heap in use now.
    if (Ruviv::isHeapCounted()) {
        file << "heap allocations " << Ruviv::getHeapAllocationCount() << '\n';
        // The drawn frames whose update or drawing allocated, since the start.
        file << "heap allocating frames " << Ruviv::getHeapAllocatingFrameCount() << '\n';
    }
    file << "heap in use " << Ruviv::getHeapBytesInUse() << '\n';
    // The UDP bytes the network hosts of this process sent and received since the start.
    const Platform::NetContext::Traffic traffic = Platform::NetContext::getProcessTraffic();
    file << "net sent " << traffic.sent << " received " << traffic.received << '\n';
    // The window as the window system and the OpenGL context have it: the effect of the display
    // settings the program started with.
    Ruviv::FWWindow* window = application.getWindow();
    Platform::WindowState shown;
    if (window != nullptr && Platform::describeWindow(window->getNativeHandle(), shown)) {
        file << "window borderless " << (shown.borderless ? 1 : 0) << " resizable " << (shown.resizable ? 1 : 0)
             << " at " << shown.placement.x << ' ' << shown.placement.y << " size " << shown.placement.width
             << ' ' << shown.placement.height << " display " << shown.display.x << ' ' << shown.display.y << ' '
             << shown.display.width << ' ' << shown.display.height << " samples " << shown.samples << '\n';
    }
    // The texts placed in a scene, sorted, one a line in UTF-8 (line breaks as "/n").
    std::vector<std::string> texts;
    for (const TextSprite* text : TextSprite::getAll()) {
        if (text->isAttached()) {
            std::string line = toUtf8(text->getText());
            for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at)) {
                line.replace(at, 1, "/n");
            }
            texts.push_back(line);
        }
    }
    std::sort(texts.begin(), texts.end());
    for (const std::string& text : texts) {
        file << "text " << text << '\n';
    }
    // What the network client's packet counter published of its last period: the kinds, most
    // frequent first, and per object type the most server states one object sent.
    if (const StatsGroup* packets = Stats::getInstance().getGroup("Packet Data")) {
        for (const auto& entry : packets->getEntries()) {
            const std::string value = entry->getValueText();
            if (!value.empty()) {
                file << "packets " << value << '\n';
            }
        }
    }
    if (const StatsGroup* senders = Stats::getInstance().getGroup("Packet Senders")) {
        for (const auto& entry : senders->getEntries()) {
            file << "senders " << entry->getName() << ' ' << entry->getValueText() << '\n';
        }
    }
    if (ObjectListing listing = objectListing()) {
        file << listing();
    }
    file << "end\n";
    return true;
}

} // namespace

void registerScriptCommands()
{
    Ruviv::PApplicationScriptProxy::registerCommand(padCommand, "Pad");
    Ruviv::PApplicationScriptProxy::registerCommand(awaitLoadingCommand, "AwaitLoading");
    Ruviv::PApplicationScriptProxy::registerCommand(mouseMoveCommand, "MouseMove");
    Ruviv::PApplicationScriptProxy::registerCommand(clickCommand, "Click");
    Ruviv::PApplicationScriptProxy::registerCommand(runCommand, "Run");
    Ruviv::PApplicationScriptProxy::registerCommand(frameHashCommand, "FrameHash");
    Ruviv::PApplicationScriptProxy::registerCommand(realTimeCommand, "RealTime");
    Ruviv::PApplicationScriptProxy::registerCommand(awaitStateCommand, "AwaitState");
    Ruviv::PApplicationScriptProxy::registerCommand(awaitPlayCommand, "AwaitPlay");
    Ruviv::PApplicationScriptProxy::registerCommand(awaitChunkCommand, "AwaitChunk");
    Ruviv::PApplicationScriptProxy::registerCommand(awaitPlayersCommand, "AwaitPlayers");
    Ruviv::PApplicationScriptProxy::registerCommand(awaitFileCommand, "AwaitFile");
    Ruviv::PApplicationScriptProxy::registerCommand(awaitSoundCommand, "AwaitSound");
    Ruviv::PApplicationScriptProxy::registerCommand(reportCommand, "Report");
    Ruviv::PApplicationScriptProxy::registerCommand(unscriptedCommand, "Unscripted");
}

void setSimulationDigest(SimulationDigest digest)
{
    hashing().digest = digest;
}

void setObjectListing(ObjectListing listing)
{
    objectListing() = listing;
}
