#pragma once

// Receives the platform's sign-in messages that a sign-in request asks for (4: the player signed out
// and should be reminded). Main thread only.
class MsgListener
{
public:
    virtual ~MsgListener() = default;
    virtual void onMessage(int message) = 0;
};
