#pragma once

#include "Menus/System.h"

// The platform services of the PC: most operations are fixed answers, there are no platform events
// and signing in does nothing. Main thread only.
class PCSystem : public System
{
public:
    void initialize() override { initialised = true; }
    void platformOperation3(uintptr_t, uintptr_t) override {}
    void platformOperation4(uintptr_t, uintptr_t) override {}
    void platformOperation5(int32_t, const std::string&, int32_t) override {}
    void platformOperation6(int32_t, const std::string&) override {}
    void platformOperation7(int32_t, const std::string&) override {}
    void platformOperation8(int32_t, const std::string&) override {}
    void platformOperation9() override {}
    bool isBusy() override { return false; }
    void requestSignIn(MsgListener*) override {}
    bool platformQuery14() override { return true; }
    bool platformQuery15() override { return false; }
    // The largest signed 32-bit value.
    int32_t platformQuery16() override { return 2147483647; }
    bool startupStep() override { return true; }
    VoiceChatManager* createVoiceChatManager() override;
    int32_t platformQuery21(uintptr_t) override { return 0; }
    int32_t platformQuery22(uintptr_t, uintptr_t) override { return 0; }
    void platformOperation23() override {}
};
