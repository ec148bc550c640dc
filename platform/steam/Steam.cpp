#include "steam/Steam.h"

#include "crash/Crash.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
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
    {"de", "german"},  {"en", "english"},  {"es", "spanish"}, {"fi", "finnish"},    {"fr", "french"},
    {"it", "italian"}, {"ja", "japanese"}, {"nl", "dutch"},   {"pl", "polish"},     {"pt", "portuguese"},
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

std::string loginName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

} // namespace

bool SteamAPI_Init()
{
    return !environmentIs("PIMLOX_STEAM_INIT_FAIL", "1");
}

void SteamAPI_RunCallbacks()
{
    if (delivering.exchange(true)) {
        return;
    }
    std::deque<QueuedCallback> due;
    {
        CallbackRegistry& callbacks = registry();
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
    persona = chosen != nullptr ? chosen : loginName();
    return persona.c_str();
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

} // namespace Platform
