#include "steam/Steam.h"
#include "steam/SteamFiles.h"

#include "crash/Crash.h"
#include "net/ReplaceFile.h"
#include "steam/SteamSession.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// ---- Callbacks and call results ----

// A queued callback (call 0) or call result, its record kept in storage aligned for any record type.
struct QueuedCallback
{
    int callbackId = 0;
    SteamAPICall_t call = k_uAPICallInvalid;
    bool ioFailure = false;
    std::vector<std::max_align_t> record;
};

struct CallbackRegistry
{
    std::mutex mutex;
    std::map<CCallbackBase*, int> callbackIds;
    std::map<SteamAPICall_t, CCallbackBase*> pendingResults;
    std::deque<QueuedCallback> queue;
    SteamAPICall_t lastCall = k_uAPICallInvalid;
};

CallbackRegistry& registry()
{
    static CallbackRegistry instance;
    return instance;
}

std::atomic<bool> delivering{false};
// The comment of the next crash report; read inside the crash handler, so a plain terminated array.
constexpr size_t kMiniDumpCommentSize = 512;
char miniDumpComment[kMiniDumpCommentSize] = {};
std::atomic<ISteamRemoteStorage*> installedStorage{nullptr};
std::atomic<SteamAPIWarningMessageHook_t> warningHook{nullptr};

void queueRecord(int callbackId, SteamAPICall_t call, const void* record, size_t size, bool ioFailure)
{
    QueuedCallback entry;
    entry.callbackId = callbackId;
    entry.call = call;
    entry.ioFailure = ioFailure;
    entry.record.resize((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1);
    if (!ioFailure && record != nullptr && size > 0) {
        std::memcpy(entry.record.data(), record, size);
    }
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    callbacks.queue.push_back(std::move(entry));
}

// The receivers registered for callbackId now.
std::vector<CCallbackBase*> receiversOf(int callbackId)
{
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    std::vector<CCallbackBase*> receivers;
    for (const auto& [receiver, id] : callbacks.callbackIds) {
        if (id == callbackId) {
            receivers.push_back(receiver);
        }
    }
    return receivers;
}

bool isStillRegistered(CCallbackBase* receiver, int callbackId)
{
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    auto found = callbacks.callbackIds.find(receiver);
    return found != callbacks.callbackIds.end() && found->second == callbackId;
}

// The receiver of call's result, which stops being registered for it.
CCallbackBase* takeResultReceiver(SteamAPICall_t call)
{
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    auto found = callbacks.pendingResults.find(call);
    if (found == callbacks.pendingResults.end()) {
        return nullptr;
    }
    CCallbackBase* receiver = found->second;
    callbacks.pendingResults.erase(found);
    return receiver;
}

// Receivers run without the lock held, so they may register, unregister and queue. A receiver
// unregistered by an earlier receiver of the same callback is skipped.
void deliver(QueuedCallback& entry)
{
    void* record = entry.record.data();
    if (entry.call != k_uAPICallInvalid) {
        if (CCallbackBase* receiver = takeResultReceiver(entry.call)) {
            receiver->Run(record, entry.ioFailure, entry.call);
        }
        return;
    }
    for (CCallbackBase* receiver : receiversOf(entry.callbackId)) {
        if (isStillRegistered(receiver, entry.callbackId)) {
            receiver->Run(record);
        }
    }
}

// ---- The user ----

bool environmentIs(const char* name, const char* value)
{
    const char* set = std::getenv(name);
    return set != nullptr && std::strcmp(set, value) == 0;
}

struct LanguageWord
{
    std::string_view code;
    const char* word;
};

// ISO 639-1 language codes of the languages the game is translated into, with Steam's words.
// Brazilian Portuguese and the two Chinese scripts are told apart by the locale's region.
constexpr LanguageWord kLanguageWords[] = {
    {"de", "german"},  {"en", "english"},  {"es", "spanish"}, {"fi", "finnish"},  {"fr", "french"},
    {"it", "italian"}, {"ja", "japanese"}, {"nl", "dutch"},   {"pl", "polish"},   {"pt", "portuguese"},
    {"ru", "russian"}, {"sv", "swedish"},  {"tr", "turkish"}, {"zh", "schinese"},
};
constexpr const char* kOtherWords[] = {"brazilian", "tchinese"};
constexpr const char* kDefaultLanguage = "english";

// The word itself when text is one of the Steam words above; null otherwise.
const char* asSteamWord(std::string_view text)
{
    for (const LanguageWord& language : kLanguageWords) {
        if (text == language.word) {
            return language.word;
        }
    }
    for (const char* word : kOtherWords) {
        if (text == word) {
            return word;
        }
    }
    return nullptr;
}

// The user's entry of the password database: the login name and the home folder.
struct Account
{
    std::string name;
    std::string home;
};

Account account()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    Account user;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        user.name = found->pw_name != nullptr ? found->pw_name : "";
        user.home = found->pw_dir != nullptr ? found->pw_dir : "";
    }
    if (user.name.empty()) {
        const char* name = std::getenv("USER");
        user.name = name != nullptr ? name : "";
    }
    return user;
}

// ---- Cloud files ----

constexpr uint64_t kDefaultCloudQuota = 1048576;
constexpr size_t kMaxCloudNameLength = 255;

// The folder under a path, joined as std::filesystem::path's operator/ joins a relative name on
// this system: a separator unless the folder ends with one. Built as a string, since every cloud
// call makes its file's path anew and a path object splits itself into components each time.
void appendName(std::string& folder, const char* name)
{
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    folder += name;
}

// The text of steamDataFolder.
std::string steamDataFolderText(const char* leaf)
{
    std::string folder;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        folder = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        folder = home != nullptr && home[0] == '/' ? std::string(home) : account().home;
        if (folder.empty() || folder[0] != '/') {
            return {};
        }
        appendName(folder, ".local");
        appendName(folder, "share");
    }
    appendName(folder, "pimlox");
    appendName(folder, leaf);
    return folder;
}

// $XDG_DATA_HOME/pimlox/cloud; empty when no home folder is known.
std::filesystem::path cloudFolder()
{
    return steamDataFolderText("cloud");
}

uint64_t cloudQuota()
{
    const char* text = std::getenv("PIMLOX_STEAM_QUOTA");
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return kDefaultCloudQuota;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long quota = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' ? quota : kDefaultCloudQuota;
}

// The path of a cloud file; empty (after a warning) for a name that is not a bare file name or when
// there is no cloud folder.
std::string cloudFile(const char* name, const char* call)
{
    if (!Platform::isBareCloudFileName(name)) {
        std::string warning = std::string("[S_API WARN] RemoteStorage.") + call +
                              "(): refused a cloud file name that is not a bare file name";
        Platform::sendSteamWarning(1, warning.c_str());
        return {};
    }
    std::string file = steamDataFolderText("cloud");
    if (!file.empty()) {
        appendName(file, name);
    }
    return file;
}

void reportCloudFailure(const char* call, const std::string& what)
{
    std::string message = std::string("[S_API] RemoteStorage.") + call + "(): " + what;
    Platform::sendSteamWarning(0, message.c_str());
}

// Bytes the cloud holds in files other than name (unfinished writes do not count).
uint64_t bytesHeldBesides(const std::filesystem::path& folder, const char* name)
{
    uint64_t held = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string file = entry.path().filename().string();
        std::error_code sizeError;
        uint64_t size = entry.is_regular_file(sizeError) ? entry.file_size(sizeError) : 0;
        if (!sizeError && file != name && file.rfind(".write-", 0) != 0) {
            held += size;
        }
    }
    return held;
}

// Removes the temporary files of cloud writes that never finished (a process killed between making
// the file and renaming it over the cloud file). A write in progress holds a lock on its file, so a
// file that cannot be locked belongs to a running process and stays.
void removeUnfinishedWrites(const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind(".write-", 0) != 0) {
            continue;
        }
        int descriptor = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0) {
            continue;
        }
        struct stat status
        {
        };
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(entry.path().c_str());
        }
        ::close(descriptor);
    }
}

} // namespace

bool SteamAPI_Init()
{
    if (environmentIs("PIMLOX_STEAM_INIT_FAIL", "1")) {
        return false;
    }
    std::filesystem::path folder = cloudFolder();
    if (!folder.empty()) {
        removeUnfinishedWrites(folder);
    }
    return true;
}

void SteamAPI_RunCallbacks()
{
    if (delivering.exchange(true)) {
        return;
    }
    // What arrived for this process's lobbies and sessions raises its callbacks first.
    Platform::pollProcessSteamSession();
    // An empty queue, the usual case of a frame, makes no list of due callbacks: a deque takes blocks
    // of the heap even when made empty.
    CallbackRegistry& callbacks = registry();
    {
        std::lock_guard<std::mutex> lock(callbacks.mutex);
        if (callbacks.queue.empty()) {
            delivering.store(false);
            return;
        }
    }
    std::deque<QueuedCallback> due;
    {
        std::lock_guard<std::mutex> lock(callbacks.mutex);
        due.swap(callbacks.queue);
    }
    for (QueuedCallback& entry : due) {
        deliver(entry);
    }
    delivering.store(false);
}

void SteamAPI_SetMiniDumpComment(const char* text)
{
    size_t length = 0;
    for (; text != nullptr && text[length] != '\0' && length + 1 < kMiniDumpCommentSize; ++length) {
        miniDumpComment[length] = text[length];
    }
    miniDumpComment[length] = '\0';
}

void SteamAPI_WriteMiniDump(uint32_t code, const Platform::CrashInfo* information, uint32_t buildId)
{
    Platform::CrashInfo withCode;
    if (information == nullptr) {
        withCode.signalNumber = static_cast<int>(code);
        information = &withCode;
    }
    Platform::writeCrashReport(information, miniDumpComment, buildId);
}

void SteamAPI_RegisterCallback(CCallbackBase* receiver, int callbackId)
{
    if (receiver == nullptr) {
        return;
    }
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    callbacks.callbackIds[receiver] = callbackId;
}

void SteamAPI_UnregisterCallback(CCallbackBase* receiver)
{
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    callbacks.callbackIds.erase(receiver);
}

void SteamAPI_RegisterCallResult(CCallbackBase* receiver, SteamAPICall_t call)
{
    if (receiver == nullptr || call == k_uAPICallInvalid) {
        return;
    }
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    callbacks.pendingResults[call] = receiver;
}

void SteamAPI_UnregisterCallResult(CCallbackBase* receiver, SteamAPICall_t call)
{
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    auto found = callbacks.pendingResults.find(call);
    if (found != callbacks.pendingResults.end() && found->second == receiver) {
        callbacks.pendingResults.erase(found);
    }
}

void ISteamClient::SetWarningMessageHook(SteamAPIWarningMessageHook_t hook)
{
    warningHook.store(hook);
}

const char* ISteamApps::GetCurrentGameLanguage()
{
    const char* chosen = std::getenv("PIMLOX_LANGUAGE");
    if (chosen != nullptr && chosen[0] != '\0') {
        const char* word = asSteamWord(chosen);
        return word != nullptr ? word : Platform::getSteamLanguageForLocale(chosen);
    }
    const char* locale = std::getenv("LANG");
    return Platform::getSteamLanguageForLocale(locale != nullptr ? locale : "");
}

const char* ISteamFriends::GetPersonaName()
{
    static std::string persona;
    const char* chosen = std::getenv("PIMLOX_PERSONA");
    persona = chosen != nullptr ? chosen : account().name;
    return persona.c_str();
}

int32_t ISteamRemoteStorage::GetFileSize(const char* name)
{
    const std::string file = cloudFile(name, "GetFileSize");
    struct stat status
    {
    };
    if (file.empty() || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > INT32_MAX) {
        return 0;
    }
    return static_cast<int32_t>(status.st_size);
}

int32_t ISteamRemoteStorage::FileRead(const char* name, void* data, int32_t count)
{
    const std::string file = cloudFile(name, "FileRead");
    if (file.empty() || data == nullptr || count <= 0) {
        return 0;
    }
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return 0;
    }
    uint8_t* bytes = static_cast<uint8_t*>(data);
    int32_t total = 0;
    while (total < count) {
        ssize_t got = ::read(descriptor, bytes + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += static_cast<int32_t>(got);
    }
    ::close(descriptor);
    return total;
}

bool ISteamRemoteStorage::FileExists(const char* name)
{
    const std::string file = cloudFile(name, "FileExists");
    struct stat status
    {
    };
    return !file.empty() && ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool ISteamRemoteStorage::FileWrite(const char* name, const void* data, int32_t count)
{
    const std::filesystem::path file = cloudFile(name, "FileWrite");
    if (file.empty() || count < 0 || (data == nullptr && count > 0)) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    uint64_t quota = cloudQuota();
    if (error) {
        reportCloudFailure("FileWrite", "the cloud folder cannot be created: " + error.message());
        return false;
    }
    if (bytesHeldBesides(file.parent_path(), name) + static_cast<uint64_t>(count) > quota) {
        reportCloudFailure("FileWrite", "the file would take the cloud past its quota of " +
                                            std::to_string(quota) + " bytes");
        return false;
    }
    if (int failure =
            Platform::replaceFile(file, static_cast<const uint8_t*>(data), static_cast<size_t>(count), true)) {
        reportCloudFailure("FileWrite", std::string("the file cannot be written: ") + std::strerror(failure));
        return false;
    }
    return true;
}

ISteamClient* SteamClient()
{
    static ISteamClient client;
    return &client;
}

ISteamApps* SteamApps()
{
    static ISteamApps apps;
    return &apps;
}

ISteamFriends* SteamFriends()
{
    static ISteamFriends friends;
    return &friends;
}

ISteamRemoteStorage* SteamRemoteStorage()
{
    static ISteamRemoteStorage localFolder;
    ISteamRemoteStorage* installed = installedStorage.load();
    return installed != nullptr ? installed : &localFolder;
}

namespace Platform {

void queueSteamCallback(int callbackId, const void* record, size_t size)
{
    queueRecord(callbackId, k_uAPICallInvalid, record, size, false);
}

SteamAPICall_t newSteamCall()
{
    CallbackRegistry& callbacks = registry();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    return ++callbacks.lastCall;
}

void queueSteamCallResult(SteamAPICall_t call, const void* record, size_t size, bool ioFailure)
{
    if (call != k_uAPICallInvalid) {
        queueRecord(0, call, record, size, ioFailure);
    }
}

void sendSteamWarning(int severity, const char* text)
{
    if (SteamAPIWarningMessageHook_t hook = warningHook.load()) {
        hook(severity, text);
    }
}

const char* getSteamLanguageForLocale(const char* locale)
{
    std::string_view text = locale != nullptr ? locale : "";
    std::string_view language = text.substr(0, text.find_first_of("_.@"));
    std::string_view region;
    if (language.size() < text.size() && text[language.size()] == '_') {
        region = text.substr(language.size() + 1);
        region = region.substr(0, region.find_first_of(".@"));
    }
    if (language == "pt" && region == "BR") {
        return "brazilian";
    }
    if (language == "zh" && (region == "TW" || region == "HK" || region == "MO")) {
        return "tchinese";
    }
    for (const LanguageWord& entry : kLanguageWords) {
        if (language == entry.code) {
            return entry.word;
        }
    }
    return kDefaultLanguage;
}

std::filesystem::path steamDataFolder(const char* leaf)
{
    return steamDataFolderText(leaf);
}

uint64_t steamCloudQuota()
{
    return cloudQuota();
}

uint64_t steamCloudBytesHeld()
{
    std::filesystem::path folder = cloudFolder();
    return folder.empty() ? 0 : bytesHeldBesides(folder, "");
}

int replaceSteamFile(const std::filesystem::path& file, const uint8_t* bytes, size_t count)
{
    return Platform::replaceFile(file, bytes, count, true);
}

void setSteamRemoteStorage(ISteamRemoteStorage* storage)
{
    installedStorage.store(storage);
}

bool isBareCloudFileName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '.') {
        return false;
    }
    std::string_view text = name;
    if (text.size() > kMaxCloudNameLength || text.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == ' ' || c == '-';
    });
}

} // namespace Platform
