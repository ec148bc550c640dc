/*
 * Switches between named menus in two steps: a request stores the pending menu and tells the
 * current one to hide, and a later update makes the switch once that menu is no longer active. A
 * history of the menus left behind, newest last, tells a step back from a step forward.
 */
#include "Menus/MenuStack.h"

#include "Menus/Menu.h"
#include "Menus/MenuSounds.h"

#include "Foundation/Log.h"

#include <utility>

namespace {

constexpr int32_t kSelectionSound = 1;

} // namespace

MenuStack::~MenuStack()
{
    for (auto& [name, menu] : menus) {
        delete menu;
    }
}

void MenuStack::addMenu(std::string name, Menu* menu)
{
    if (menu == nullptr) {
        return;
    }
    Menu*& entry = menus[name];
    if (entry != nullptr && entry != menu) {
        Log::write("menus: a second menu registered as \"" + name + "\" is dropped");
        delete menu;
        return;
    }
    entry = menu;
    menu->load();
}

Menu* MenuStack::getMenu(std::string name)
{
    return menus[name];
}

void MenuStack::showMenu(std::string name)
{
    requestMenu(getMenu(std::move(name)));
}

void MenuStack::requestMenu(Menu* menu)
{
    pending = menu;
    if (current != nullptr) {
        current->hide();
    }
}

void MenuStack::hideCurrent()
{
    if (current != nullptr) {
        current->hide();
    }
}

void MenuStack::back()
{
    // The bottom entry is the null from the first switch. After "mainmenu" and then "settingsmenu"
    // the history is null, main, so going back works; afterwards it is null alone and a further
    // call does nothing.
    if (history.size() > 1) {
        requestMenu(history.back());
        playMenuSound(kSelectionSound);
    }
}

void MenuStack::reloadCurrent()
{
    if (current != nullptr) {
        current->reload();
    }
}

void MenuStack::update(float dt)
{
    if (current != nullptr) {
        current->update(dt);
        if (current->isActive()) {
            return;
        }
    }
    if (pending != nullptr) {
        switchToPending();
    } else {
        current = nullptr;
    }
}

// The first switch puts the empty current menu into the history, so going back never empties it and
// the first menu shown cannot be left backwards.
void MenuStack::switchToPending()
{
    const bool same = pending == current;
    const bool goingBack = !history.empty() && history.back() == pending;
    if (goingBack) {
        history.pop_back();
    }
    // Showing the current menu again adds no entry.
    if (!same && !goingBack) {
        history.push_back(current);
    }
    current = pending;
    current->show();
    pending = nullptr;
}
