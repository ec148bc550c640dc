/*
 * Holds the platform-independent part of the system services: the process-wide instance, the
 * listener list, the per-frame voice chat update and the dialog helpers. A question passes from
 * showDialog through the localisation table to showDialogText, which fills the dialog popup and
 * has the state manager show it.
 */
#include "Menus/System.h"

#include "Menus/DialogPopup.h"
#include "Menus/PCSystem.h"

#include "Application/StateManager.h"

#include "Networking/VoiceChatManager.h"

#include "Foundation/Localization.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"

#include <algorithm>

namespace {

System* instance = nullptr;

} // namespace

System::~System()
{
    delete voiceChatManager;
    if (instance == this) {
        instance = nullptr;
    }
}

System& System::getInstance()
{
    if (instance == nullptr) {
        // Lives to the end of the program.
        static PCSystem system;
        instance = &system;
    }
    return *instance;
}

int32_t System::update(float frameTime)
{
    if (voiceChatManager != nullptr) {
        voiceChatManager->update(frameTime);
    }
    // The events are only counted here, not taken out of the queue.
    return static_cast<int32_t>(pendingEvents.size());
}

void System::addListener(SystemListener* listener)
{
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

void System::removeListener(SystemListener* listener)
{
    const auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) {
        // Erasing invalidates iterators into the list, so no listener may be removed while a
        // caller walks getListeners.
        listeners.erase(found);
    }
}

void System::platformOperation19(uintptr_t) {}

bool System::platformQuery20()
{
    return false;
}

void System::showDialog(DialogCallback* callback, int32_t type, const std::string& key, const std::string& id)
{
    showDialogText(callback, type, localize(key), id);
}

void System::showDialogText(DialogCallback* callback, int32_t type, const std::wstring& text,
                            const std::string& id)
{
    StateManager& states = StateManager::getInstance();
    auto* popup = dynamic_cast<DialogPopup*>(states.getState(kDialogPopupId));
    // Null when the state under that id is not a dialog popup; the callback is then not called
    // from here.
    if (popup == nullptr) {
        Log::write("System: no dialog popup to ask \"" + toUtf8(text) + "\" (dialog \"" + id + "\")");
        return;
    }
    popup->show(type, text, callback, id);
    states.showPopup(popup);
}
