#pragma once

#include <string>

// What a menu asks of the menu state that shows it (the state registered under id 2): another of its
// menus by name, or the previous one. Main thread only.
class MenuHost
{
public:
    virtual void showMenu(const std::string& name) = 0;
    virtual void back() = 0;

protected:
    ~MenuHost() = default;
};
