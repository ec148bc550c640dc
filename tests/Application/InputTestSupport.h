#pragma once

#include "Application/ApplicationInput.h"
#include "Application/ClientPlayers.h"
#include "Application/DialogCallback.h"
#include "Application/GameSession.h"
#include "Application/InputDevice.h"
#include "Application/NetworkRole.h"
#include "Foundation/SaveServices.h"

#include "Foundation/Vector2.h"

#include "input/HeadlessInputBackEnd.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Keys held on keyboard device 0, by the framework's key behind each code (so both cases of a
// letter are one key), and the mouse motion of the tick.
class FakeApplicationInput final : public ApplicationInput
{
public:
    bool isKeyDown(int code) const override;
    void getTickMouseMotion(int& x, int& y) const override;
    // Holds the key that reads code.
    void hold(int code);
    void releaseAll() { keys.clear(); }

    int motionX = 0;
    int motionY = 0;

private:
    std::set<int> keys;
};

struct StartedGame
{
    std::string levelName;
    int32_t playMode = -1;
    int32_t startKind = -1;
    bool autoAssign = true;
};

class RecordingGameSession final : public GameSession
{
public:
    void startGame(const std::string& levelName, int32_t playMode, int32_t startKind,
                   bool autoAssign) override;
    bool isRumbleEnabled() const override { return rumbleEnabled; }

    bool rumbleEnabled = true;
    std::vector<StartedGame> games;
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
    std::string getLevelName(int32_t index) const override;
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override;

    int reloads = 0;
    std::vector<std::string> levelNames = {"w1_1.txt", "w1_2.txt"};
    std::vector<ShownDialog> dialogs;
};

class FakeNetworkRole final : public NetworkRole
{
public:
    int32_t getMode() const override { return mode; }
    bool isGuest() const override { return guest; }

    int32_t mode = 0;
    bool guest = false;
};

class FakeClientPlayers final : public ClientPlayers
{
public:
    bool getPlayerPosition(int32_t slot, Vector2& position) const override;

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
// pad and input managers; TearDown empties the seams again.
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
    FakeApplicationInput keys;
    RecordingGameSession session;
    RecordingEventModeSaves saves;
    FakeNetworkRole role;
    FakeClientPlayers players;
};
