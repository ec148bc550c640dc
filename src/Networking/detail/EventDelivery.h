#pragma once

#include "Networking/GameEventReceiver.h"

// The apply of every event message: the registered receiver's operation for the message's class.
template <class Message>
void deliverEvent(const Message& message, void (GameEventReceiver::*operation)(const Message&))
{
    if (GameEventReceiver* receiver = GameEventReceiver::get(message.getType())) {
        (receiver->*operation)(message);
    }
}
