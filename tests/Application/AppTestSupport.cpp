/*
 * Runs the application for tests on a recording renderer and on service doubles that write their
 * calls to one shared log. SetUp prepares the game root, the constants, the back-ends and the
 * services before it builds the application, so that Init finds them in place. A test then steps
 * frames through runFrames and reads what happened with CallLog::of. TearDown ends the application
 * first and then clears the process-wide pointers to the fixture's members.
 */
#include "AppTestSupport.h"

#include "Play/GameState.h"

#include "Application/ConsolePanel.h"
#include "Application/InGameState.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/ConstantKeyTable.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Timer.h"

#include "Presentation/ClientServices.h"
#include "Presentation/ContentManager.h"

#include "core/PRuviv.h"
#include "framework/FWInputDevice.h"
#include "framework/FWInputRegistry.h"
#include "framework/PRenderBackEnd.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

namespace ApplicationTest {

namespace {

Ruviv::PRenderInterface* createRecordingInterface()
{
    return new TestSupport::RecordingRenderInterface;
}

Ruviv::PResult initialiseRecordingInterface(Ruviv::PRenderInterface*, const Ruviv::PPlatformInfo&)
{
    return Ruviv::PE_RESULT_NO_ERROR;
}

void destroyRecordingInterface(Ruviv::PRenderInterface* renderInterface)
{
    delete renderInterface;
}

const Ruviv::PRenderBackEnd kRecordingBackEnd = {createRecordingInterface, initialiseRecordingInterface,
                                                 destroyRecordingInterface};

// The state machine and the content catalogue are one per process; each test starts from fresh ones,
// since the states and the engine databases of the previous test are gone.
void resetSingletons()
{
    resetSingleton<StateManager>();
    resetSingleton<ContentManager>();
    resetSingleton<CheatDetector>();
}

} // namespace

std::string CallLog::of(const std::string& prefix) const
{
    std::string text;
    for (const std::string& line : lines) {
        // The frame number is cut off for the comparison but stays in the result: with "0:setMode
        // 1" and "2:network update 0" logged, the prefix "setMode" gives "0:setMode 1". Only the
        // first colon counts, so a call may contain others.
        std::string call = line.substr(line.find(':') + 1);
        if (call.compare(0, prefix.size(), prefix) == 0) {
            text += (text.empty() ? "" : " ") + line;
        }
    }
    return text;
}

void RecordingNetworkServices::init(const std::vector<std::string>& words)
{
    std::string text = "network init";
    for (const std::string& word : words) {
        text += " " + word;
    }
    log.add(text);
}

std::unique_ptr<State> RecordingNetworkServices::createMultiplayerSetupState()
{
    return std::make_unique<RecordingState>("state 8", log);
}

void RecordingState::update(float dt)
{
    std::ostringstream text;
    // The stream prints a float in short form: 0.5 is logged as "0.5", where the panel's to_string
    // lines would show "0.500000".
    text << name << " update " << dt;
    log.add(text.str());
}

namespace {

// Logs what the console asks of its panel.
class RecordingPanel final : public ConsolePanel
{
public:
    explicit RecordingPanel(CallLog& log) : log(log) {}
    void setPosition(const Vector2& position) override
    {
        log.add("panel position " + std::to_string(position.x) + " " + std::to_string(position.y));
    }
    void setTint(const Vectormath::Aos::Vector4& tint) override
    {
        // Only the fourth component is logged; changes to the other three do not show.
        log.add("panel tint " + std::to_string(tint.getW()));
    }
    void setSize(const Vector2& size) override
    {
        log.add("panel size " + std::to_string(size.x) + " " + std::to_string(size.y));
    }
    void moveUnder(Ruviv::PNode* parent) override { log.add(parent != nullptr ? "panel moved" : "panel lost"); }

private:
    CallLog& log;
};

} // namespace

std::unique_ptr<ConsolePanel> RecordingMenuServices::createConsolePanel(const std::string& texture, int32_t, bool)
{
    log.add("createConsolePanel " + texture);
    return std::make_unique<RecordingPanel>(log);
}

std::unique_ptr<State> RecordingMenuServices::createState(int32_t id)
{
    auto state = std::make_unique<RecordingState>("state " + std::to_string(id), log);
    // An id without an entry gets an empty list from operator[], and its state then has no
    // databases.
    for (uint32_t database : databases[id]) {
        state->addDatabase(database);
    }
    log.add("createState " + std::to_string(id));
    return state;
}

void RecordingClientServices::init(const std::vector<uint32_t>& databases, int32_t defaultDrawOrder)
{
    log.add("client init " + std::to_string(databases.size()) + " " + std::to_string(defaultDrawOrder));
}

bool TestApp::frame(double frameSeconds)
{
    frameTime = frameSeconds;
    elapsedTime += frameSeconds;
    // Render is skipped when Animate returns false, and the frame then counts as failed.
    return Animate() && Render();
}

void TestApp::takeKeyboard()
{
    keyboards[0] = static_cast<Ruviv::FWInputDeviceKeyboard*>(
        Ruviv::findDevice(Ruviv::FWInputDevice::Keyboard, 0));
}

void AppTest::SetUp()
{
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    const char* previous = std::getenv(kRootVariable);
    // An unset variable is kept as empty text, which tells TearDown to unset it again.
    previousRootVariable = previous != nullptr ? previous : "";
    setenv(kRootVariable, root.path().c_str(), 1);
    writeConstants({});
    // The constants are one set per process: every key back to its built-in value, as at start-up.
    clearConstantTables();
    bindConstants(MissingConstant::Quiet);
    Ruviv::setRenderBackEnd(&kRecordingBackEnd);
    Ruviv::setInputBackEnd(&input);
    ASSERT_TRUE(Ruviv::initialiseDevices());
    setSaveServices(&saveServices);
    setNetworkServices(&networkServices);
    setMenuServices(&menuServices);
    setClientServices(&clientServices);
    // As in main: the set-up makes the program's in-game state.
    setInGameStateMaker(makeGameState);
    resetSingletons();
    app = std::make_unique<TestApp>();
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    ASSERT_TRUE(app->Init(argv.data(), static_cast<int>(argv.size())));
    ASSERT_NE(app->getRenderInterface(), nullptr);
    app->takeKeyboard();
}

void AppTest::TearDown()
{
    // gtest calls TearDown even after a failed assertion in SetUp, so the application may not have
    // been built.
    if (app != nullptr) {
        EXPECT_TRUE(app->Exit());
        app.reset();
    }
    resetSingletons();
    setCurrentTimerManager(nullptr);
    // The services are members of the fixture, which is destroyed after this; clearing the
    // pointers keeps later code from reaching them.
    setSaveServices(nullptr);
    setNetworkServices(nullptr);
    setMenuServices(nullptr);
    setClientServices(nullptr);
    setInGameStateMaker(nullptr);
    Ruviv::setRenderBackEnd(nullptr);
    Ruviv::releaseDevices();
    Ruviv::setInputBackEnd(nullptr);
    setRootDirectory("");
    if (previousRootVariable.empty()) {
        unsetenv(kRootVariable);
    } else {
        setenv(kRootVariable, previousRootVariable.c_str(), 1);
    }
    if (Ruviv::isInitialised()) {
        Ruviv::terminate();
    }
}

void AppTest::writeConstants(const std::map<std::string, std::string>& changes)
{
    std::ifstream in(std::string(PIMLOX_DATA_DIR) + "/constants/constants.txt", std::ios::binary);
    std::stringstream shipped;
    shipped << in.rdbuf();
    std::string text = shipped.str();
    for (const auto& [name, value] : changes) {
        // The first line "<type> <name> = <value>".
        size_t at = text.find(" " + name + " = ");
        ASSERT_NE(at, std::string::npos) << name;
        // The 4 covers the space before the name and the " = " after it. In "float SPEED = 2.5"
        // the match is at 5 and the value at 5 + 5 + 4 = 14. The leading space also keeps SPEED
        // from matching inside MAX_SPEED.
        size_t valueAt = at + name.size() + 4;
        // Stopping before the line ending keeps it as shipped. On a last line without one, end is
        // npos and the replacement runs to the end of the text.
        size_t end = text.find_first_of("\r\n", valueAt);
        text.replace(valueAt, end - valueAt, value);
    }
    std::filesystem::create_directories(root.path() / "constants");
    std::ofstream(root.file("constants/constants.txt"), std::ios::binary) << text;
}

void AppTest::runFrames(int n, double frameSeconds)
{
    for (int i = 0; i < n; ++i) {
        // Counted before the frame runs, so calls made during SetUp are logged under 0 and those
        // of the first frame under 1.
        ++log.frame;
        ASSERT_TRUE(app->frame(frameSeconds));
    }
}

TestSupport::RecordingRenderInterface& AppTest::renderInterface()
{
    // The cast holds because SetUp installed the recording back-end, whose create function makes
    // this type; the application must still exist.
    return *static_cast<TestSupport::RecordingRenderInterface*>(app->getRenderInterface());
}

} // namespace ApplicationTest
