#pragma once

#include "steam/Steam.h"

// A member function of an object receiving one kind of callback or call result, as Steam's
// CCallback and CCallResult do. Main thread only.

// Receives every callback of Record::k_iCallback from construction to destruction.
template <class Owner, class Record>
class CCallback final : public CCallbackBase
{
public:
    using Handler = void (Owner::*)(Record*);

    CCallback(Owner* owner, Handler handler) : owner(owner), handler(handler)
    {
        SteamAPI_RegisterCallback(this, Record::k_iCallback);
    }
    ~CCallback() override { SteamAPI_UnregisterCallback(this); }
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;

    void Run(void* parameter) override { (owner->*handler)(static_cast<Record*>(parameter)); }
    void Run(void* parameter, bool, SteamAPICall_t) override { Run(parameter); }

private:
    Owner* owner;
    Handler handler;
};

// Receives the result of the call bound last; binding another call or destroying it drops the pending
// one. Must not move while a call is bound.
template <class Owner, class Record>
class CCallResult final : public CCallbackBase
{
public:
    using Handler = void (Owner::*)(Record*, bool);

    CCallResult() = default;
    ~CCallResult() override { Cancel(); }
    CCallResult(const CCallResult&) = delete;
    CCallResult& operator=(const CCallResult&) = delete;

    // Binds call (0 binds nothing) to handler of owner.
    void Set(SteamAPICall_t newCall, Owner* newOwner, Handler newHandler)
    {
        Cancel();
        call = newCall;
        owner = newOwner;
        handler = newHandler;
        if (call != k_uAPICallInvalid) {
            SteamAPI_RegisterCallResult(this, call);
        }
    }
    bool IsActive() const { return call != k_uAPICallInvalid; }
    void Cancel()
    {
        if (call != k_uAPICallInvalid) {
            SteamAPI_UnregisterCallResult(this, call);
            call = k_uAPICallInvalid;
        }
    }

    void Run(void* parameter) override { Run(parameter, false, call); }
    void Run(void* parameter, bool ioFailure, SteamAPICall_t finished) override
    {
        if (finished != call) {
            return;
        }
        call = k_uAPICallInvalid;
        (owner->*handler)(static_cast<Record*>(parameter), ioFailure);
    }

private:
    SteamAPICall_t call = k_uAPICallInvalid;
    Owner* owner = nullptr;
    Handler handler = nullptr;
};
