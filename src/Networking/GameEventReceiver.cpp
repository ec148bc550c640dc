/*
 * Holds the one pointer through which applied event messages reach the game's handler, and logs
 * once per message type while it is null.
 */
#include "Networking/GameEventReceiver.h"

#include "Foundation/Log.h"

#include <bitset>
#include <string>

namespace {

GameEventReceiver* registered = nullptr;
// Types whose missing receiver has been logged.
std::bitset<kLastMessageType + 1> reported;

} // namespace

GameEventReceiver::~GameEventReceiver()
{
    // A receiver that was already replaced must leave the pointer alone, or its destruction would
    // unregister its successor.
    if (registered == this) {
        registered = nullptr;
    }
}

void GameEventReceiver::registerReceiver(GameEventReceiver* receiver)
{
    registered = receiver;
}

GameEventReceiver* GameEventReceiver::get(MessageType type)
{
    const int32_t number = int32_t(type);
    if (registered == nullptr && number >= 0 && number <= kLastMessageType && !reported[size_t(number)]) {
        reported[size_t(number)] = true;
        Log::write(std::string("No game event receiver is registered: ") +
                   NetworkMessage::messageTypeToString(type) + " messages change nothing");
    }
    return registered;
}
