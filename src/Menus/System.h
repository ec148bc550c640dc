#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class DialogCallback;
class MsgListener;
class SystemListener;
class VoiceChatManager;

// The game's interface to the services of the platform it runs on: start-up, a per-frame update, the
// listeners for platform events, the sign-in request, the voice chat manager, and the two helpers that
// ask the player a question in the dialog popup. One process-wide instance (getInstance); the virtual
// operations stand in the platform's order, the unnamed ones being platform operations and queries
// the PC answers with fixed values. Main thread only.
class System
{
public:
    System() = default;
    // Clears the process-wide instance when it is this one.
    virtual ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    virtual void initialize() = 0;
    // frameTime in seconds; the number of pending platform events. Updates the voice chat manager.
    virtual int32_t update(float frameTime);
    virtual void platformOperation3(uintptr_t first, uintptr_t second) = 0;
    virtual void platformOperation4(uintptr_t first, uintptr_t second) = 0;
    virtual void platformOperation5(int32_t first, const std::string& text, int32_t second) = 0;
    virtual void platformOperation6(int32_t value, const std::string& text) = 0;
    virtual void platformOperation7(int32_t value, const std::string& text) = 0;
    virtual void platformOperation8(int32_t value, const std::string& text) = 0;
    virtual void platformOperation9() = 0;
    // Listed once however often added; not owned.
    virtual void addListener(SystemListener* listener);
    virtual void removeListener(SystemListener* listener);
    // Whether the platform is busy, so that start-up waits a frame.
    virtual bool isBusy() = 0;
    // Asks the platform to sign a player in; the listener (not owned) would be told the outcome.
    virtual void requestSignIn(MsgListener* listener) = 0;
    virtual bool platformQuery14() = 0;
    virtual bool platformQuery15() = 0;
    virtual int32_t platformQuery16() = 0;
    // One step of the application's start-up; the answer is not looked at.
    virtual bool startupStep() = 0;
    // The voice chat manager, made on the first call and reused; null when voice chat is disabled or
    // cannot be made. Owned by the system.
    virtual VoiceChatManager* createVoiceChatManager() = 0;
    virtual void platformOperation19(uintptr_t value);
    virtual bool platformQuery20();
    virtual int32_t platformQuery21(uintptr_t value) = 0;
    virtual int32_t platformQuery22(uintptr_t first, uintptr_t second) = 0;
    virtual void platformOperation23() = 0;

    // The instance, a PCSystem made on the first call.
    static System& getInstance();
    // The manager made so far, or null.
    VoiceChatManager* getVoiceChatManager() const { return voiceChatManager; }
    bool isInitialized() const { return initialised; }
    const std::vector<SystemListener*>& getListeners() const { return listeners; }
    // Asks the question in the dialog popup (the state registered under id 6) with the text the
    // localisation table gives for key (the key itself when the table lacks it). type is an OR of the
    // dialog button bits; callback (may be null) receives the answer with id.
    static void showDialog(DialogCallback* callback, int32_t type, const std::string& key,
                           const std::string& id);
    // The same with a ready text. Without a registered dialog popup the text goes to the log only.
    static void showDialogText(DialogCallback* callback, int32_t type, const std::wstring& text,
                               const std::string& id);

protected:
    std::vector<SystemListener*> listeners;
    // Ids of the platform events not yet delivered; the PC platform posts none.
    std::deque<int32_t> pendingEvents;
    VoiceChatManager* voiceChatManager = nullptr;
    bool initialised = false;
};
