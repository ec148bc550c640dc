#pragma once

#include <cstdint>
#include <string>

class DialogCallback;

// What event mode needs of the save services and the menus: reloading every player's progress
// (SaveManager::reloadAll), a level's name in the normal level list (LevelList::getLevelName) and
// questions in the dialog popup (System::showDialogText). The save and menu libraries install it
// at start-up. Main thread only.
class SaveServices
{
public:
    virtual ~SaveServices() = default;
    virtual void reloadAll() = 0;
    // The empty text for an index the list does not hold.
    virtual std::string getLevelName(int32_t index) const = 0;
    // type: an OR of the kDialog button bits; the callback (or null) receives the answer with id.
    virtual void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                                const std::string& id) = 0;
};

// Installs the services (null: none, so nothing is reloaded, the level list is empty and a question
// only goes to the log, unanswered; the first call then logs once).
void setSaveServices(SaveServices* services);
SaveServices& saveServices();
