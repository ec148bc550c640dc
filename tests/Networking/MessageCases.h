#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetworkBuffer;
class NetworkMessage;

// One message class filled with values that survive the trip through bytes (quantised fields
// hold values on their byte scale), for the round trips, the truncated prefixes and the fuzz seeds.
struct MessageCase
{
    std::string name;
    std::unique_ptr<NetworkMessage> (*make)();
    // A default-constructed message of the same class, for the classes the factory does not build.
    std::unique_ptr<NetworkMessage> (*blank)();
    // Every field that goes on the wire, as text with exact float bits: equal texts, equal fields.
    std::string (*describe)(const NetworkMessage&);
    // createMessage rebuilds the class from its bytes.
    bool builtFromBytes;
};

// Every class of both state message families, every mode of the inhabitant and diamond server
// states, the player character's server state on and off a mount, script blocks empty and full; then
// every event, lifecycle, particle and sound message class.
const std::vector<MessageCase>& messageCases();

// The event, lifecycle, particle and sound message classes, each with values off its defaults.
void appendEventMessageCases(std::vector<MessageCase>& cases);

// The buffer's bytes to send: header and payload.
std::vector<uint8_t> bytesOf(const NetworkBuffer& buffer);

// The message written into a fresh buffer of the senders' size: header and payload.
std::vector<uint8_t> writtenBytes(const NetworkMessage& message);
