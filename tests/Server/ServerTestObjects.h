#pragma once

#include "Application/NetworkServices.h"
#include "Server/ICollectionListener.h"
#include "Server/PlayerCharacter.h"
#include "Server/ServerObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GameState;
class Level;
class ObjectData;

// What the test objects and listeners saw, one line per event ("update 3", "added 3", "deleted 3").
using Journal = std::vector<std::string>;

// A server object that writes its updates, kills, server states and deletion into a journal, makes
// a plain state message, and a server state message when asked to.
class TestObject : public ServerObject
{
public:
    TestObject(Journal* journal, int32_t objectType = 1, int32_t runtimeId = -1,
               const ObjectData* data = nullptr);
    ~TestObject() override;

    void update(float dt) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;
    void onKilled(int cause) override;
    void applyServerStatePacket(ServerStatePacket* packet) override;

    void setSyncMode(int32_t mode) { syncMode = mode; }

    // Runs during each update, after the base step.
    std::function<void(TestObject&)> onUpdate;
    bool makesServerState = false;
    // Names the object in the journal's update and deletion lines; the runtime id by default.
    std::string tag;

private:
    Journal* journal;
};

// A player character with a character index.
class TestCharacter : public TestObject, public PlayerCharacter
{
public:
    TestCharacter(Journal* journal, int32_t characterIndex, int32_t runtimeId = -1);
    int32_t getCharacterIndex() const override { return characterIndex; }

private:
    int32_t characterIndex;
};

// A collection listener writing "added <id>" and "removed <id>" with its name in front when given.
class RecordingListener : public ICollectionListener
{
public:
    explicit RecordingListener(Journal* journal, std::string name = "")
        : journal(journal), name(std::move(name))
    {
    }
    void onObjectRemoved(ServerObject* object) override;
    void onObjectAdded(ServerObject* object) override;

private:
    Journal* journal;
    std::string name;
};

// The play mode and role set by the test, installed as the network services while it lives.
class TestNetworkRole : public NetworkServices
{
public:
    TestNetworkRole(int32_t mode, bool guest);
    ~TestNetworkRole() override;
    void init(const std::vector<std::string>&) override {}
    void startUp() override {}
    void hostRoomByName(const std::string&) override {}
    void joinRoomByName(const std::string&) override {}
    void update(int32_t, double) override {}
    void setMode(int32_t value) override { mode = value; }
    int32_t getMode() const override { return mode; }
    bool isGuest() const override { return guest; }
    std::unique_ptr<State> createMultiplayerSetupState() override;
    int32_t getState() const override { return 0; }
    int32_t getGuestFlag() const override { return guest ? 1 : 0; }
    bool isAuthority() const override { return mode == 0 || !guest; }
    float getRoundTripTime() override { return roundTrip; }
    void handleLobbyJoinRequest() override {}
    int32_t getLastErrorCode() const override { return 0; }
    std::wstring getLastErrorText() const override { return std::wstring(); }
    void clearError() override {}

    int32_t mode;
    bool guest;
    float roundTrip = 0.0f;
};

// The in-game state, in flow mode or not, registered with the state manager while it lives.
class FlowState
{
public:
    explicit FlowState(bool flow);
    ~FlowState();

private:
    std::unique_ptr<GameState> game;
};

// Clears the server and makes the process's timer manager current, before and after each test, so
// every test starts with an empty world and a fixed random sequence.
class ServerWorld
{
public:
    ServerWorld();
    ~ServerWorld();
    // The server's update and the timers counted down by dt.
    void frame(float dt);
};
