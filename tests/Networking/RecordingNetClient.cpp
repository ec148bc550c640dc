/*
 * Turns each operation into a line of text in calls and then, if the test scripted it, answers
 * before the call returns. The line is pushed first, so whatever a listener starts in response is
 * recorded after the operation that caused it. Connection errors and join results go through loops
 * over the listeners here, and the other results through the base class's notify methods.
 */
#include "RecordingNetClient.h"

#include "Networking/NetworkMessage.h"

#include <algorithm>

void RecordingNetClient::init(const std::vector<std::string>& words)
{
    std::string line = "init";
    for (const std::string& word : words) {
        line += " " + word;
    }
    calls.push_back(line);
}

void RecordingNetClient::joinRoom(const std::string& name)
{
    calls.push_back("joinRoom " + name);
    // Looked up with count first, because operator[] alone would insert a 0 and make every later
    // joinRoom look answered.
    if (answers.count("joinRoom") != 0) {
        reportJoinRoomResult(answers["joinRoom"]);
    }
}

void RecordingNetClient::joinRandomRoom()
{
    calls.push_back("joinRandomRoom");
    if (answers.count("joinRandomRoom") != 0) {
        notifyJoinRandomRoomResult(0, {}, {}, answers["joinRandomRoom"], L"");
    }
}

// The three ways to create a room share the one answer key "createRoom"; only the recorded text
// tells them apart.
void RecordingNetClient::roomMade(const std::string& call)
{
    calls.push_back(call);
    if (answers.count("createRoom") != 0) {
        notifyCreateRoomResult(0, {}, {}, answers["createRoom"], L"");
    }
}

void RecordingNetClient::sendMessages(std::vector<NetworkMessage*> messages)
{
    calls.push_back("sendMessages " + std::to_string(messages.size()));
}

void RecordingNetClient::queueDirectMessage(NetworkMessage* message)
{
    calls.push_back("queueDirectMessage");
    // The unique_ptr takes ownership of the raw pointer, so the caller must not delete the
    // message.
    directMessages.emplace_back(message);
}

void RecordingNetClient::connect(const std::string& serverAddress, ConnectionOptions)
{
    calls.push_back("connect " + serverAddress);
    // An unreachable host leaves before the clock and the scripted result, so its connect takes no
    // time and gives an error only.
    if (std::find(unreachable.begin(), unreachable.end(), serverAddress) != unreachable.end()) {
        reportConnectionError(1040);
        return;
    }
    const auto delay = connectSeconds.find(serverAddress);
    if (delay != connectSeconds.end()) {
        // The clock moves before the result is sent, so a listener that reads the time in its
        // callback already sees the delay: 1000.0 becomes 1000.3 for a host with 0.30.
        now += delay->second;
    }
    if (answers.count("connect") != 0) {
        notifyConnectResult(answers["connect"], L"");
    }
}

void RecordingNetClient::disconnect()
{
    calls.push_back("disconnect");
    // The test is the other way round from the other operations: an entry, whatever its code,
    // keeps disconnect silent.
    if (answers.count("disconnect") == 0) {
        notifyDisconnected();
    }
}

void RecordingNetClient::reportJoinRoomResult(int32_t errorCode)
{
    // A copy, because a callback may add or remove listeners and so change the list during the
    // loop. A listener removed on the way is still called, so it must live until the loop ends.
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onJoinRoomResult(0, {}, {}, errorCode, L"");
    }
}

void RecordingNetClient::reportConnectionError(int32_t errorCode)
{
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onConnectionError(errorCode);
    }
}

size_t RecordingNetClient::listenerCount(const OptionalNetworkListener* listener) const
{
    const std::vector<OptionalNetworkListener*>& all = getListeners();
    return static_cast<size_t>(std::count(all.begin(), all.end(), listener));
}

std::vector<std::string> RecordingNetClient::callsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        // rfind with position 0 can match only at the start, so "connect" does not find
        // "disconnect".
        if (call.rfind(prefix, 0) == 0) {
            found.push_back(call);
        }
    }
    return found;
}
