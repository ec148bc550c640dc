#pragma once

#include "Application/MenuServices.h"
#include "Application/NetworkServices.h"
#include "Application/PimLoxApp.h"
#include "Application/State.h"

#include "Foundation/SaveServices.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"

#include "input/HeadlessInputBackEnd.h"
#include "support/RecordingRenderInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ApplicationTest {

// Makes the process's one instance of a singleton anew, in place.
template <class T> void resetSingleton()
{
    T& instance = T::getInstance();
    instance.~T();
    new (&instance) T();
}

// Every recording double writes "frame:call" lines into one shared log; the frame is the number of
// Animate calls the fixture made so far.
struct CallLog
{
    int frame = 0;
    std::vector<std::string> lines;

    void add(const std::string& call) { lines.push_back(std::to_string(frame) + ":" + call); }
    // The lines whose call starts with prefix, joined by spaces.
    std::string of(const std::string& prefix) const;
};

// The platform service busy for the first busyFrames set-up frames, then uninitialised until its
// initialisation is asked for.
class RecordingSaveServices final : public SaveServices
{
public:
    explicit RecordingSaveServices(CallLog& log) : log(log) {}
    bool isSystemBusy() override { return log.frame <= busyFrames; }
    bool isSystemInitialised() override { return initialised; }
    void initialiseSystem() override
    {
        log.add("initialiseSystem");
        initialised = true;
    }
    void startUpSystem() override { log.add("startUpSystem"); }
    void updateSystem(double) override {}
    void startUpRewards(int hook) override { log.add("startUpRewards " + std::to_string(hook)); }
    void updateLeaderboards(float) override { log.add("updateLeaderboards"); }
    void reloadAll() override { log.add("reloadAll"); }
    bool hasUnlockedLaterLevel() override { return false; }
    std::string getLevelName(int32_t index) const override
    {
        return index >= 0 && static_cast<size_t>(index) < levelNames.size() ? levelNames[index] : std::string();
    }
    void showDialogText(const std::wstring&, int32_t, DialogCallback*, const std::string&) override {}

    int busyFrames = 0;
    // The normal level list.
    std::vector<std::string> levelNames;
    bool initialised = true;

private:
    CallLog& log;
};

class RecordingNetworkServices final : public NetworkServices
{
public:
    explicit RecordingNetworkServices(CallLog& log) : log(log) {}
    void init(const std::vector<std::string>& words) override;
    void startUp() override { log.add("network startUp"); }
    void hostRoomByName(const std::string& name) override { log.add("hostRoomByName " + name); }
    void joinRoomByName(const std::string& name) override { log.add("joinRoomByName " + name); }
    void update(int32_t flag, double) override { log.add("network update " + std::to_string(flag)); }
    void setMode(int32_t playMode) override
    {
        log.add("setMode " + std::to_string(playMode));
        mode = playMode;
    }
    int32_t getMode() const override { return mode; }
    bool isGuest() const override { return false; }
    std::unique_ptr<State> createMultiplayerSetupState() override;
    int32_t getState() const override { return 0; }
    int32_t getGuestFlag() const override { return 0; }
    bool isAuthority() const override { return true; }
    void handleLobbyJoinRequest() override {}
    int32_t getLastErrorCode() const override { return 0; }
    std::wstring getLastErrorText() const override { return std::wstring(); }
    void clearError() override {}

private:
    CallLog& log;
    int32_t mode = 0;
};

// A state that logs its updates and draws the databases it is given.
class RecordingState final : public State
{
public:
    RecordingState(std::string name, CallLog& log) : name(std::move(name)), log(log) {}
    void enter() override { log.add(name + " enter"); }
    void update(float dt) override;

    std::string name;

private:
    CallLog& log;
};

// Makes the menu states and popups as recording states "state <id>"; the databases given to an id
// are added to its state.
class RecordingMenuServices final : public MenuServices
{
public:
    explicit RecordingMenuServices(CallLog& log) : log(log) {}
    std::unique_ptr<State> createState(int32_t id) override;
    void reloadCurrentMenu() override { log.add("reloadCurrentMenu"); }
    std::unique_ptr<ConsolePanel> createConsolePanel(const std::string& texture, int32_t, bool) override;

    std::map<int32_t, std::vector<uint32_t>> databases;

private:
    CallLog& log;
};

// Keeps the databases it is asked to hide hidden.
class RecordingClientServices final : public ClientServices
{
public:
    explicit RecordingClientServices(CallLog& log) : log(log) {}
    void init(const std::vector<uint32_t>& databases, int32_t defaultDrawOrder) override;
    void hideDatabase(uint32_t databaseId) override { hidden.insert(databaseId); }
    bool isDatabaseHidden(uint32_t databaseId) override { return hidden.count(databaseId) != 0; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    bool getCharacterScreenPosition(int32_t, float&, float&) override { return false; }
    float getCharacterPhaseSine(int32_t) override { return 0.0f; }
    float getCameraZoom() override { return 0.0f; }
    // The camera, once a test set hasCamera.
    Camera* getCamera() override { return hasCamera ? &camera : nullptr; }

    std::set<uint32_t> hidden;
    bool hasCamera = false;
    Camera camera;

private:
    CallLog& log;
};

// The application with its window hooks and its clock in the test's hands.
class TestApp final : public PimLoxApp
{
public:
    // One framework frame of frameSeconds: Animate, then Render.
    bool frame(double frameSeconds);

    bool isWindowFocused() const override { return focused; }
    void resizeWindowClient(uint32_t clientWidth, uint32_t clientHeight) override
    {
        resizes.push_back(std::to_string(clientWidth) + "x" + std::to_string(clientHeight));
    }

    // Takes keyboard device 0 of the input registry, as the framework's start-up does.
    void takeKeyboard();

    using PimLoxApp::displayInfo;
    using PimLoxApp::frameTime;

    bool focused = true;
    std::vector<std::string> resizes;
};

// The engine started, a recording render back-end installed, the input devices made over a headless
// back-end (keyboard device 0 taken by the application), a game root of its own (the shipped
// constants with the test's changes) and the recording seams registered; the application built and
// initialised as the framework does it.
class AppTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The shipped constants file with each "name = value" line of the debugging section replaced.
    void writeConstants(const std::map<std::string, std::string>& changes);
    // Animate and Render n frames of the given length.
    void runFrames(int n, double frameSeconds);
    TestSupport::RecordingRenderInterface& renderInterface();

    TestSupport::TempDir root;
    Platform::HeadlessInputBackEnd input;
    CallLog log;
    RecordingSaveServices saveServices{log};
    RecordingNetworkServices networkServices{log};
    RecordingMenuServices menuServices{log};
    RecordingClientServices clientServices{log};
    std::unique_ptr<TestApp> app;
    // The command-line words SetUp starts the application with.
    std::vector<std::string> words;
    std::string previousRootVariable;
};

} // namespace ApplicationTest
