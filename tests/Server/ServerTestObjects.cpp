/*
 * Implements the doubles of the server tests: objects and listeners that write what happens to
 * them into a journal, and guards that install a network role, an in-game state or an empty
 * server. The guards work through constructor and destructor, so a setting holds for as long as
 * the guard is in scope. An object accepts a null journal and then writes nothing, while a
 * listener needs a real one.
 */
#include "ServerTestObjects.h"

#include "Play/GameState.h"
#include "Application/State.h"
#include "Application/StateManager.h"
#include "Foundation/Random.h"
#include "Foundation/Timer.h"
#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"
#include "Server/Server.h"

// The tag is made from getRuntimeId and not from the parameter, so it shows the id the base, built
// first, really holds.
TestObject::TestObject(Journal* journal, int32_t objectType, int32_t runtimeId, const ObjectData* data)
    : ServerObject(nullptr, objectType, data, runtimeId), tag(std::to_string(getRuntimeId())),
      journal(journal)
{
}

TestObject::~TestObject()
{
    if (journal != nullptr) {
        journal->push_back("deleted " + tag);
    }
}

void TestObject::update(float dt)
{
    ServerObject::update(dt);
    if (journal != nullptr) {
        journal->push_back("update " + tag);
    }
    // The hook runs last, after the base step and the journal line, so an object that kills itself
    // here has already noted its update.
    if (onUpdate) {
        onUpdate(*this);
    }
}

std::unique_ptr<StatePacket> TestObject::makeStatePacket()
{
    return std::make_unique<StatePacket>(ObjectType::Tuk);
}

std::unique_ptr<ServerStatePacket> TestObject::makeServerStatePacket()
{
    return makesServerState ? std::make_unique<ServerStatePacket>() : nullptr;
}

void TestObject::onKilled(int cause)
{
    if (journal != nullptr) {
        journal->push_back("killed " + std::to_string(getRuntimeId()) + " cause " + std::to_string(cause));
    }
}

void TestObject::applyServerStatePacket(ServerStatePacket*)
{
    if (journal != nullptr) {
        journal->push_back("server state " + std::to_string(getRuntimeId()));
    }
}

TestCharacter::TestCharacter(Journal* journal, int32_t characterIndex, int32_t runtimeId)
    : TestObject(journal, 0, runtimeId), characterIndex(characterIndex)
{
}

void RecordingListener::onObjectRemoved(ServerObject* object)
{
    journal->push_back(name + "removed " + std::to_string(object->getRuntimeId()));
}

void RecordingListener::onObjectAdded(ServerObject* object)
{
    journal->push_back(name + "added " + std::to_string(object->getRuntimeId()));
}

TestNetworkRole::TestNetworkRole(int32_t mode, bool guest) : mode(mode), guest(guest)
{
    setNetworkServices(this);
}

std::unique_ptr<State> TestNetworkRole::createMultiplayerSetupState()
{
    return nullptr;
}

TestNetworkRole::~TestNetworkRole()
{
    setNetworkServices(nullptr);
}

FlowState::FlowState(bool flow) : game(std::make_unique<GameState>(std::vector<uint32_t>{}))
{
    game->setFlowMode(flow);
    StateManager::getInstance().registerState(kGameStateId, game.get());
}

FlowState::~FlowState()
{
    // Unregistering comes before the game member is destroyed, so the manager is not left with a
    // pointer to a deleted state.
    StateManager::getInstance().registerState(kGameStateId, nullptr);
}

ServerWorld::ServerWorld()
{
    setCurrentTimerManager(&TimerManager::getInstance());
    Server::getInstance().clear();
    // Seeding after the clear means that nothing the clear runs can shift the random sequence.
    seedRandom(1);
}

ServerWorld::~ServerWorld()
{
    Server::getInstance().clear();
}

void ServerWorld::frame(float dt)
{
    // Objects are stepped before the timers count down, so they meet a timer that runs out in this
    // frame only in their next update.
    Server::getInstance().update(dt);
    TimerManager::getInstance().update(dt);
}
