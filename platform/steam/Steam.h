#pragma once

#include <cstddef>
#include <cstdint>

// The Steam platform as local services on this machine: no client, display or network is needed.
// The user is named by the environment, the cloud is a folder of the user data folder, callbacks are
// queued and delivered only inside SteamAPI_RunCallbacks. Unless a function says otherwise it is
// called on the main thread.
//
// Environment:
//   PIMLOX_STEAM_INIT_FAIL=1  SteamAPI_Init fails (a machine without the client).
//   PIMLOX_PERSONA            the persona name (UTF-8); otherwise the login name.
//   PIMLOX_LANGUAGE           the game language, as a Steam language word ("german") or a locale
//                             ("de_DE.UTF-8"); otherwise LANG's locale.
//   PIMLOX_STEAM_QUOTA        bytes the cloud may hold in all (default 1 MiB).
//   XDG_DATA_HOME             the cloud folder is $XDG_DATA_HOME/pimlox/cloud (an unset, empty or
//                             relative value counts as ~/.local/share).

namespace Platform {
struct CrashInfo;
}

// Handle of an asynchronous call whose result arrives as a call result; 0 is no call.
using SteamAPICall_t = uint64_t;
constexpr SteamAPICall_t k_uAPICallInvalid = 0;
// A user's id as a number (in files and tables); a shared cloud file's handle (all bits set is no file).
using SteamUserId = uint64_t;
using UGCHandle_t = uint64_t;
constexpr UGCHandle_t k_UGCHandleInvalid = ~UGCHandle_t(0);

// A user's or a lobby's id.
class CSteamID
{
public:
    CSteamID() = default;
    explicit CSteamID(uint64_t value) : value(value) {}
    uint64_t ConvertToUint64() const { return value; }
    bool IsValid() const { return value != 0; }
    bool operator==(const CSteamID& other) const { return value == other.value; }
    bool operator!=(const CSteamID& other) const { return value != other.value; }

private:
    uint64_t value = 0;
};


// Receives Steam's warnings (severity 1 and more) and messages (severity 0).
using SteamAPIWarningMessageHook_t = void (*)(int severity, const char* text);

// Starts the local services: removes the temporary files that cloud writes of killed processes left
// in the cloud folder (a write still going keeps its own). False only when PIMLOX_STEAM_INIT_FAIL is 1.
bool SteamAPI_Init();
// Delivers every callback and call result queued so far, in the order they were queued, on the
// calling thread; what a receiver queues meanwhile waits for the next call. A call made from inside a
// receiver returns at once.
void SteamAPI_RunCallbacks();

// Keeps text (its first 511 bytes) for the next crash report. Async-signal-safe.
void SteamAPI_SetMiniDumpComment(const char* text);
// Writes the crash report of the fault described by information (signal number code) with the last
// comment and buildId, under the user data folder's "crashes" folder (Platform::writeCrashReport).
// Async-signal-safe; information may be null for a report without a fault address.
void SteamAPI_WriteMiniDump(uint32_t code, const Platform::CrashInfo* information, uint32_t buildId);

// A receiver of callbacks and call results. A receiver is registered for one callback id or one
// call; it must be unregistered before it is destroyed.
class CCallbackBase
{
public:
    virtual ~CCallbackBase() = default;
    // A callback of the id it is registered for; parameter points at the callback's record, valid
    // during the call.
    virtual void Run(void* parameter) = 0;
    // The result of the call it was registered for; ioFailure is true when the call failed (the
    // record is then zero bytes of the result's size).
    virtual void Run(void* parameter, bool ioFailure, SteamAPICall_t call) = 0;
};

// Every callback with callbackId goes to receiver until it is unregistered; one receiver holds one
// registration (registering again moves it).
void SteamAPI_RegisterCallback(CCallbackBase* receiver, int callbackId);
void SteamAPI_UnregisterCallback(CCallbackBase* receiver);
// The result of call goes to receiver once; later registrations for the same call replace it.
void SteamAPI_RegisterCallResult(CCallbackBase* receiver, SteamAPICall_t call);
// Nothing is delivered for call any more (when receiver is the one registered for it).
void SteamAPI_UnregisterCallResult(CCallbackBase* receiver, SteamAPICall_t call);

// The client: its warning hook.
class ISteamClient
{
public:
    // Installs the function that receives the services' warnings and messages; null removes it.
    void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook);
};

// The game's own settings on this machine.
class ISteamApps
{
public:
    // The game language as a lower-case Steam word ("english", "german", "schinese", ...): from
    // PIMLOX_LANGUAGE, else LANG; "english" for a language without a word, for "C" and "POSIX" and
    // when neither is set. The text stays valid until the next call.
    const char* GetCurrentGameLanguage();
};

// The logged-in user.
class ISteamFriends
{
public:
    // The user's display name in UTF-8: PIMLOX_PERSONA, else the login name, else empty. The text
    // stays valid until the next call.
    const char* GetPersonaName();
    // Opens an overlay dialog; "LobbyInvite" invites to the lobby this user is in (SteamMatchmaking.h).
    void ActivateGameOverlay(const char* dialog);
    // The display name (UTF-8) of user: the persona for the local user, else the name the user's
    // leaderboard entry holds, else empty (see SteamUserStats.h). Valid until the next call.
    const char* GetFriendPersonaName(CSteamID user);
    // Tells the overlay whether user is talking in the game; this machine has no overlay to show it.
    void SetInGameVoiceSpeaking(CSteamID user, bool speaking);
};

// The user's cloud files: a local folder. Names are bare file names (letters, digits, '_', '.', ' '
// and '-', at most 255 bytes, not starting with '.', no ".."); a call with any other name fails
// without touching a file and warns through the hook.
class ISteamRemoteStorage
{
public:
    virtual ~ISteamRemoteStorage() = default;
    // Size of the file in bytes; 0 when it does not exist (or cannot be read).
    virtual int32_t GetFileSize(const char* name);
    // Reads up to count bytes of the file into data and returns the number read; 0 when it does not
    // exist, cannot be read or count is not positive.
    virtual int32_t FileRead(const char* name, void* data, int32_t count);
    virtual bool FileExists(const char* name);
    // Stores count bytes as the whole file: written to a temporary file that replaces the old one
    // only when every byte is written, so a failure keeps the old file. False when count is negative,
    // the cloud would hold more than its quota, or the file cannot be written.
    virtual bool FileWrite(const char* name, const void* data, int32_t count);

    // The quota and the bytes still free under it (see SteamUserStats.h for these four).
    bool GetQuota(uint64_t* totalBytes, uint64_t* availableBytes);
    // Shares the cloud file: its result (RemoteStorageFileShareResult_t) names the handle others
    // download it by. 0 for a name the cloud refuses.
    SteamAPICall_t FileShare(const char* name);
    // Downloads a shared file; its result (RemoteStorageDownloadUGCResult_t) gives its size. 0 for the
    // invalid handle.
    SteamAPICall_t UGCDownload(UGCHandle_t file, uint32_t priority);
    // Copies up to count bytes from offset of a downloaded file; the number copied.
    int32_t UGCRead(UGCHandle_t file, void* data, int32_t count, uint32_t offset);
};

// The interfaces; never null, valid until the process ends (the storage: until it is replaced).
ISteamClient* SteamClient();
ISteamApps* SteamApps();
ISteamFriends* SteamFriends();
ISteamRemoteStorage* SteamRemoteStorage();

namespace Platform {

// What the services themselves raise: the callbacks, call results and warnings of the platform's own
// features. Any thread; internally locked.

// Queues a callback of callbackId whose record is the size bytes at record.
void queueSteamCallback(int callbackId, const void* record, size_t size);
// A new call handle, never 0.
SteamAPICall_t newSteamCall();
// Queues the result of call: the size bytes at record, or, with ioFailure, size zero bytes.
void queueSteamCallResult(SteamAPICall_t call, const void* record, size_t size, bool ioFailure);
// Hands text to the installed warning hook (nothing when none is installed). Main thread.
void sendSteamWarning(int severity, const char* text);

// The Steam language word for a locale such as "pt_BR.UTF-8", "de" or "zh_TW"; "english" when the
// locale's language has no word (also "C", "POSIX" and the empty text).
const char* getSteamLanguageForLocale(const char* locale);
// Makes storage the cloud SteamRemoteStorage answers (tests that need a cloud misbehaving); null
// gives back the local folder. The caller keeps storage alive while it is installed.
void setSteamRemoteStorage(ISteamRemoteStorage* storage);
// True for a name the cloud accepts (see ISteamRemoteStorage).
bool isBareCloudFileName(const char* name);

} // namespace Platform
