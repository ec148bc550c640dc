#pragma once

#include <deque>
#include <map>
#include <string>

class Menu;

// The menus of one owner by name, one of them shown at a time: a requested menu replaces the shown one
// once that has finished hiding, and the way back is remembered. Owns and finally deletes every
// registered menu. Main thread only.
class MenuStack
{
public:
    MenuStack() = default;
    virtual ~MenuStack();
    MenuStack(const MenuStack&) = delete;
    MenuStack& operator=(const MenuStack&) = delete;

    // Takes the menu over and loads its layout. A name that is already registered keeps its earlier
    // menu: the new one is deleted at once, so no menu is lost or freed twice.
    void addMenu(std::string name, Menu* menu);
    // The menu of that name; a name never registered leaves an empty entry and gives null.
    Menu* getMenu(std::string name);
    void showMenu(std::string name);
    // The menu (null for none) is shown once the current one has hidden.
    void requestMenu(Menu* menu);
    void hideCurrent();
    // The previous menu of the history, with the selection sound; nothing when there is none.
    void back();
    bool isEmpty() const { return current == nullptr; }
    Menu* getCurrentMenu() const { return current; }
    void reloadCurrent();
    void update(float dt);

private:
    void switchToPending();

    std::map<std::string, Menu*> menus;
    std::deque<Menu*> history;
    Menu* current = nullptr;
    Menu* pending = nullptr;
};
