#pragma once

#include "Menus/Menu.h"

#include <cstdint>
#include <map>
#include <string>

class DialogCallback;

// The one modal question's menu, read from the layout "dialog": its first text element carries the
// message and its buttons tagged "yes", "no", "cancel" and "ok" the answers (buttons of other tags are
// not built). Each question shows only the buttons it asks for; an answer or the back input hides the
// dialog and then tells the callback with the dialog's id. Right and left move like up and down. Main
// thread only.
class Dialog : public Menu
{
public:
    // callback (not owned, never null) receives every answer; it must outlive the dialog.
    explicit Dialog(DialogCallback* callback);

    void onButton(const MenuXmlAttributes& attributes) override;
    void onText(const MenuXmlAttributes& attributes) override;
    // The layout is read once and stays.
    void clear() override {}
    // Every button becomes unselectable and leaves the screen.
    void resetButtons() override;
    // The button of one bit value (1 yes, 2 no, 4 cancel, 8 ok) becomes selectable and visible.
    void showButtons(int32_t value) override;
    void back() override;
    void onItemActivated(MenuItem item) override;
    void onSelectionChanged(MenuItem) override {}
    // Right moves to the previous button and left to the next, without key repeat.
    void onLeft() override;
    void onRight() override;

    void setId(std::string newId) { id = std::move(newId); }
    const std::string& getId() const { return id; }

private:
    // Hides the dialog, then calls the callback's handler with a copy of the id.
    void answer(void (DialogCallback::*handler)(const std::string&));

    std::string id;
    std::map<int32_t, MenuItem> buttons;
    DialogCallback* callback = nullptr;
};
