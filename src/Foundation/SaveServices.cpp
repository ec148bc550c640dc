/*
 * Gives callers a save service at any time, whether or not one has been registered. saveServices
 * picks the registered object or else a built-in one that stores nothing, reports neutral values
 * and logs many of the calls it gets. That built-in object overrides some methods and inherits the
 * rest from the SaveServices bodies below.
 */
#include "Foundation/SaveServices.h"

#include "Foundation/Log.h"
#include "Foundation/SeamLog.h"
#include "Foundation/StringUtils.h"

namespace {

constexpr char kSeamName[] = "save services";

class EmptySaveServices final : public SaveServices
{
public:
    bool isSystemBusy() override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    // Together with isSystemBusy answering false, this lets a caller that waits for the system go
    // on at once.
    bool isSystemInitialised() override
    {
        logEmptySeam(kSeamName);
        return true;
    }
    void initialiseSystem() override { logEmptySeam(kSeamName); }
    void startUpSystem() override { logEmptySeam(kSeamName); }
    void updateSystem(double) override { logEmptySeam(kSeamName); }
    void startUpRewards(int) override { logEmptySeam(kSeamName); }
    void updateLeaderboards(float) override { logEmptySeam(kSeamName); }
    void reloadAll() override { logEmptySeam(kSeamName); }
    bool hasUnlockedLaterLevel() override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    std::string getLevelName(int32_t) const override
    {
        logEmptySeam(kSeamName);
        return std::string();
    }
    // The callback is never called, so no answer to the dialog arrives; its id and text go to the
    // log instead.
    void showDialogText(const std::wstring& text, int32_t, DialogCallback*, const std::string& id) override
    {
        logEmptySeam(kSeamName);
        Log::write("dialog \"" + id + "\" not shown: " + toUtf8(text));
    }
};

EmptySaveServices emptyServices;
SaveServices* registered = nullptr;

} // namespace

// With a level count of 0 no index is valid, and −1 cannot be taken for the first level.
int32_t SaveServices::getLevelIndex(const std::string&) const
{
    return -1;
}

int32_t SaveServices::getLevelCount() const
{
    return 0;
}

int32_t SaveServices::getLevelKind(const std::string&) const
{
    logEmptySeam(kSeamName);
    return 1;
}

std::vector<std::string> SaveServices::getLevelChunks(const std::string&)
{
    logEmptySeam(kSeamName);
    return {};
}

// The listener is not kept, so it is never notified and unlisten has nothing to undo.
void SaveServices::listen(SystemListener*, int32_t) {}

void SaveServices::unlisten(SystemListener*, int32_t) {}

bool SaveServices::hasLevel(const std::string&) const
{
    return false;
}

void SaveServices::completeLevel(int32_t, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
}

void SaveServices::setSecretFlag(const std::string&)
{
    logEmptySeam(kSeamName);
}

// With no records to judge by, this and the other "all" questions answer false, so nothing counts
// as achieved.
bool SaveServices::allSecretFlagsSet() const
{
    return false;
}

bool SaveServices::allNormalLevelsFullScore() const
{
    return false;
}

bool SaveServices::allNormalLevelsCompletionFlag() const
{
    return false;
}

std::string SaveServices::getLevelNameFromCode(const std::string&) const
{
    return std::string();
}

int32_t SaveServices::getLevelNumber(const std::string&) const
{
    return 0;
}

int32_t SaveServices::getLevelNumberFromCode(const std::string&) const
{
    return 0;
}

std::string SaveServices::getLevelNameOfNumber(int32_t) const
{
    return std::string();
}

std::string SaveServices::getFurthestLevel() const
{
    return std::string();
}

std::string SaveServices::getLevelCode(const std::string&) const
{
    return "";
}

std::vector<PlayerLevelRecord> SaveServices::getPlayerLevelRecords(const std::string&) const
{
    return {};
}

void SaveServices::unlockLevelForAllPlayers(const std::string&)
{
    logEmptySeam(kSeamName);
}

bool SaveServices::allLevelsUnlocked() const
{
    return false;
}

bool SaveServices::isLevelUnlocked(const std::string&) const
{
    return false;
}

void SaveServices::saveAll()
{
    logEmptySeam(kSeamName);
}

std::vector<uint8_t> SaveServices::makeProgressPacket(int32_t)
{
    logEmptySeam(kSeamName);
    return {};
}

// Refuses whatever it is given, including the empty packet makeProgressPacket returns.
bool SaveServices::readProgressPacket(int32_t, const std::vector<uint8_t>&)
{
    logEmptySeam(kSeamName);
    return false;
}

// The choice is made on each call, so a reference kept from before a setSaveServices call still
// names the earlier object.
SaveServices& saveServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

// Only the pointer is kept: the object must outlive its registration, and null brings the built-in
// service back. Nothing locks here, so registering must not overlap with calls from other threads.
void setSaveServices(SaveServices* services)
{
    registered = services;
}
