/*
 * Implements fake services that record each request as a line of text, so tests can compare what
 * was asked and in which order. Messages are small named objects passed around as NetworkMessage
 * pointers, which the fakes create, read and delete by casting back. Messages queued at the server
 * stay its property until the outgoing queue is cleared; lists filled from that queue only borrow
 * them. A Doubles object registers the whole set for its lifetime and gives each test a fresh
 * state machine.
 */
#include "GameStateDoubles.h"

#include "AppTestSupport.h"

#include "Application/StateManager.h"

#include "Foundation/StringUtils.h"
#include "Foundation/Vector2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace GameStateTest {

// The result is not a real NetworkMessage: it may only be read through fake() and must be deleted
// as a FakeMessage.
NetworkMessage* makeMessage(const std::string& name, bool localOnly)
{
    return reinterpret_cast<NetworkMessage*>(new FakeMessage{name, localOnly});
}

const FakeMessage& fake(const NetworkMessage* message)
{
    return *reinterpret_cast<const FakeMessage*>(message);
}

std::string names(const MessageList& messages)
{
    std::string text;
    for (const NetworkMessage* message : messages) {
        text += (text.empty() ? "" : " ") + fake(message).name;
    }
    return text;
}

std::string Calls::of(const std::string& prefix) const
{
    return matching({prefix.c_str()});
}

// Joins the matching lines in the order they were recorded, starting at index from. The break
// keeps a line that fits several prefixes from appearing twice; no match gives an empty string.
std::string Calls::matching(std::initializer_list<const char*> prefixes, size_t from) const
{
    std::string text;
    for (size_t i = from; i < lines.size(); ++i) {
        for (const char* prefix : prefixes) {
            if (lines[i].rfind(prefix, 0) == 0) {
                text += (text.empty() ? "" : " | ") + lines[i];
                break;
            }
        }
    }
    return text;
}

bool Calls::has(const std::string& line) const
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Takes ownership and deletes the message at once, so the caller must not use it afterwards.
void FakeNetwork::queueDirectMessage(NetworkMessage* message)
{
    calls.add("direct " + fake(message).name);
    delete reinterpret_cast<FakeMessage*>(message);
}

MessageList FakeNetwork::takeReceivedMessages()
{
    MessageList messages;
    // The names are not used up: each call makes new messages from the same list until the test
    // changes it. The caller owns them and can return them through deleteMessages.
    for (const std::string& name : incoming) {
        messages.push_back(makeMessage(name));
    }
    return messages;
}

void FakeNetwork::deleteMessages(MessageList& messages)
{
    // The names are recorded before the messages are gone, and the list is emptied at the end so
    // that it holds no dead pointers.
    calls.add("delete " + names(messages));
    for (NetworkMessage* message : messages) {
        delete reinterpret_cast<FakeMessage*>(message);
    }
    messages.clear();
}

NetworkMessage* FakeNetwork::makeGameStateMessage(int32_t phase, int32_t collected, int32_t encountered)
{
    return makeMessage("gameState " + std::to_string(phase) + " " + std::to_string(collected) + " " +
                           std::to_string(encountered),
                       false);
}

NetworkMessage* FakeNetwork::makeRespawnPacket(const Vector2& first, const Vector2& second, int32_t firstId,
                                               int32_t secondId, int32_t spare, bool afterDeath)
{
    char text[160];
    // %g drops trailing zeros, so a position of (12.5, 10) reads "(12.5,10)". Text beyond 159
    // characters would be cut off.
    std::snprintf(text, sizeof(text), "respawn (%g,%g) (%g,%g) %d %d %d %s", first.x, first.y, second.x,
                  second.y, firstId, secondId, spare, afterDeath ? "afterDeath" : "fresh");
    return makeMessage(text, false);
}

FakeServer::~FakeServer()
{
    for (NetworkMessage* message : queued) {
        delete reinterpret_cast<FakeMessage*>(message);
    }
}

// The local collection has to come first, because it is what queues the events for both sides; a
// second one in the same frame would queue them again. The state packet itself goes straight into
// the list and never into the queue.
void FakeServer::appendStatePackets(bool forLocal, MessageList& into)
{
    // Each frame's events are queued when the states are first collected.
    if (forLocal) {
        for (const auto& [name, localOnly] : events) {
            queued.push_back(makeMessage(name, localOnly));
        }
    }
    into.push_back(makeMessage(forLocal ? "S" : "S2", forLocal));
}

void FakeServer::appendOutgoingMessages(bool forLocal, MessageList& into)
{
    for (NetworkMessage* message : queued) {
        if (forLocal || !fake(message).localOnly) {
            // Only the pointer is copied. The list must not be used after clearOutgoingMessages,
            // nor may its borrowed messages be deleted through it.
            into.push_back(message);
        }
    }
}

void FakeServer::clearOutgoingMessages()
{
    calls.add("clearOutgoing " + names(queued));
    for (NetworkMessage* message : queued) {
        delete reinterpret_cast<FakeMessage*>(message);
    }
    queued.clear();
}

// Takes ownership; the message lives until the queue is cleared or the server is destroyed.
void FakeServer::queueMessage(NetworkMessage* message)
{
    calls.add("queue " + fake(message).name);
    queued.push_back(message);
}

bool FakeServer::getPlayerPosition(int32_t slot, Vector2& position)
{
    // An empty entry means no such player, and position is then left untouched.
    if (!players[slot]) {
        return false;
    }
    position = *players[slot];
    return true;
}

bool FakeLevel::loadLevel(const std::string& file, bool noLimbo, bool preloadSecond)
{
    calls.add("load " + file + (noLimbo ? " noLimbo" : "") + (preloadSecond ? " preloadSecond" : ""));
    // Success or failure is chosen by the test through loads; nothing is really loaded.
    return loads;
}

bool FakeLevel::loadSavedLevel(const std::vector<std::string>& names, int32_t column, int32_t first,
                               int32_t last)
{
    std::string text = "loadSaved";
    for (const std::string& name : names) {
        text += " " + name;
    }
    calls.add(text + " " + std::to_string(column) + " " + std::to_string(first) + " " + std::to_string(last));
    return loads;
}

Vector2 FakeLevel::getRespawnPosition(const Vector2& position, int32_t side)
{
    // Rounds x down to the grid: with a grid of 25, 60 becomes 50. The height shows which side was
    // asked for, 10 for side 0 and 20 for any other.
    return Vector2(std::floor(position.x / respawnGrid) * respawnGrid, side == 0 ? 10.0f : 20.0f);
}

Vector2 FakeLevel::getNextStartPoint(const Vector2& position, int32_t)
{
    // Rounds x up instead, so 60 becomes 75 on a grid of 25, while 50 stays 50.
    return Vector2(std::ceil(position.x / respawnGrid) * respawnGrid, 0.0f);
}

void FakeLevel::respawnObjectsFrom(float x, const std::vector<ObjectId>& existing)
{
    char text[64];
    std::snprintf(text, sizeof(text), "respawnObjectsFrom %g, %zu ids", x, existing.size());
    calls.add(text);
}

std::string FakeSaves::getLevelName(int32_t index) const
{
    return index >= 0 && index < getLevelCount() ? levels[static_cast<size_t>(index)] : std::string();
}

void FakeSaves::showDialogText(const std::wstring& text, int32_t type, DialogCallback*, const std::string& id)
{
    // The callback is ignored, so a dialog is never answered by itself.
    calls.add("dialog " + id + " " + std::to_string(type) + " " + toUtf8(text));
}

int32_t FakeSaves::getLevelIndex(const std::string& name) const
{
    auto found = std::find(levels.begin(), levels.end(), name);
    return found == levels.end() ? -1 : static_cast<int32_t>(found - levels.begin());
}

Doubles::Doubles()
{
    // The state machine is one per process; the states and popups of a test are its own.
    ApplicationTest::resetSingleton<StateManager>();
    setNetworkServices(&network);
    setServerServices(&server);
    setLevelServices(&level);
    setClientServices(&client);
    setEventHandlerServices(&events);
    setSaveServices(&saves);
}

Doubles::~Doubles()
{
    // The state machine is reset while the fakes are still registered, so states that end here can
    // still reach them.
    ApplicationTest::resetSingleton<StateManager>();
    setNetworkServices(nullptr);
    setServerServices(nullptr);
    setLevelServices(nullptr);
    setClientServices(nullptr);
    setEventHandlerServices(nullptr);
    setSaveServices(nullptr);
}

} // namespace GameStateTest
