#pragma once

#include "Application/DialogCallback.h"
#include "Application/InputDevice.h"
#include "Application/NetworkServices.h"
#include "Application/PimLoxApp.h"

#include "Foundation/GameContext.h"
#include "Foundation/SaveServices.h"
#include "Foundation/Vector2.h"

#include "Presentation/ClientServices.h"

#include "framework/FWInputDevice.h"
#include "input/HeadlessInputBackEnd.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The application the keyboards read, made as current through a game context of its own: keyboard
// device 0 over the test's headless back-end, latched as the framework's poll latches it (every code
// that reads a key, so both cases of a letter), and the mouse motion its hooks record for the tick.
class KeyboardApp final : public PimLoxApp
{
public:
    explicit KeyboardApp(Platform::InputBackEnd& backEnd);
    ~KeyboardApp() override;
    // Holds the key that reads code.
    void hold(int code);
    void releaseAll();

private:
    std::unique_ptr<Ruviv::FWInputDeviceKeyboard> keyboard;
    std::unique_ptr<GameContext> context;
};

struct ShownDialog
{
    std::wstring text;
    int32_t type = 0;
    DialogCallback* callback = nullptr;
    std::string id;
};

// Records what event mode asks of the save services; the platform service counts as ready.
class RecordingEventModeSaves final : public SaveServices
{
public:
    bool isSystemBusy() override { return false; }
    bool isSystemInitialised() override { return true; }
    void initialiseSystem() override {}
    void startUpSystem() override {}
    void updateSystem(double) override {}
    void startUpRewards(int) override {}
    void updateLeaderboards(float) override {}
    void reloadAll() override { ++reloads; }
    bool hasUnlockedLaterLevel() override { return false; }
    std::string getLevelName(int32_t index) const override;
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override;

    int reloads = 0;
    std::vector<std::string> levelNames = {"w1_1.txt", "w1_2.txt"};
    // The level indices asked for, in order.
    mutable std::vector<int32_t> levelQueries;
    std::vector<ShownDialog> dialogs;
};

// The play mode and role the input asks for, and the modes games start with.
class RecordingInputNetwork final : public NetworkServices
{
public:
    void init(const std::vector<std::string>&) override {}
    void startUp() override {}
    void hostRoomByName(const std::string&) override {}
    void joinRoomByName(const std::string&) override {}
    void update(int32_t, double) override {}
    void setMode(int32_t playMode) override { modesSet.push_back(playMode); }
    int32_t getMode() const override { return mode; }
    bool isGuest() const override { return guest; }
    std::unique_ptr<State> createMultiplayerSetupState() override;
    int32_t getState() const override { return 0; }
    int32_t getGuestFlag() const override { return guest ? 1 : 0; }
    bool isAuthority() const override { return mode == 0 || !guest; }
    void handleLobbyJoinRequest() override {}
    int32_t getLastErrorCode() const override { return 0; }
    std::wstring getLastErrorText() const override { return std::wstring(); }
    void clearError() override {}

    int32_t mode = 0;
    bool guest = false;
    std::vector<int32_t> modesSet;
};

// The players' characters by slot.
class FakeClientPlayers final : public ClientServices
{
public:
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t slot, Vector2& position) override;

    std::map<int32_t, Vector2> positions;
};

// A device that answers a fixed record and records the vibration it is given.
class FakeDevice final : public InputDevice
{
public:
    explicit FakeDevice(const PlayerInputState& record = PlayerInputState(), int32_t kind = KeyboardKind)
        : InputDevice(kind), record(record)
    {
    }
    PlayerInputState poll() override { return record; }
    void setVibration(float left, float right) override { vibrations.push_back(Vector2(left, right)); }

    PlayerInputState record;
    std::vector<Vector2> vibrations;
};

// The record's non-zero fields as text, for tables: "x=-1 y=1 tx=0.5 ty=0.5 U D L R jd ju pause
// confirm back select" (the empty text for an idle record).
std::string summary(const PlayerInputState& state);

// Installs the doubles into every seam, a headless back-end into the XInput layer, and resets the
// pad, input and state managers; TearDown empties the seams again.
class InputFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The back-end's next update, then the pads' read, as once a frame.
    void readPads();
    // A pad plugged into the headless back-end, seen after the next readPads.
    uint32_t plugPad() { return pads.addPad(); }
    // Stick values -1..1 in SDL's sense (y down) on a headless pad: axes 0-3.
    void setAxis(uint32_t pad, int axis, float value);

    Platform::HeadlessInputBackEnd pads;
    KeyboardApp keys{pads};
    RecordingEventModeSaves saves;
    RecordingInputNetwork role;
    FakeClientPlayers players;
};
