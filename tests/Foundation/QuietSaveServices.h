#pragma once

#include "Foundation/SaveServices.h"

#include <cstdint>
#include <string>

namespace FoundationTest {

// Save services whose platform service is ready and whose every other call does nothing or answers
// nothing: the base of a test's services that answer one thing.
class QuietSaveServices : public SaveServices
{
public:
    bool isSystemBusy() override { return false; }
    bool isSystemInitialised() override { return true; }
    void initialiseSystem() override {}
    void startUpSystem() override {}
    void updateSystem(double) override {}
    void startUpRewards(int) override {}
    void updateLeaderboards(float) override {}
    void reloadAll() override {}
    bool hasUnlockedLaterLevel() override { return false; }
    std::string getLevelName(int32_t) const override { return std::string(); }
    void showDialogText(const std::wstring&, int32_t, DialogCallback*, const std::string&) override {}
};

} // namespace FoundationTest
