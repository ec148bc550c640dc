#pragma once

#include "Menus/Menu.h"

#include "Application/DialogCallback.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct MenuMouse;

// The settings menu ("settingsmenu"): the two display toggles show the bytes of the user settings
// and write them as soon as they change (confirm on their buttons, left and right, a click on an
// option); "apply" starts the program anew so that the window takes them and quits once it runs;
// "reset progress" asks first and then resets and saves every player's progress; "pushtotalkkey"
// waits for a key, stores it as the push-to-talk key of the user settings and shows its name. Main
// thread only.
class SettingsMenu final : public Menu, public DialogCallback
{
public:
    // The keys scanned for the key capture: codes 0 to 126 of the application's keyboard.
    static constexpr int32_t kKeyCount = 127;
    // Whether the key of that code is down now.
    using KeySource = std::function<bool(int32_t code)>;

    SettingsMenu();

    void onButton(const MenuXmlAttributes& attributes) override;
    void onToggle(const MenuXmlAttributes& attributes) override;
    // Forgets the toggles; the base deletes them.
    void clear() override;
    void reload() override;
    void update(float dt) override;
    void onItemActivated(MenuItem item) override;
    void onYes(const std::string& id) override;

    // The menu's own part of a frame, from this and the previous frame's menu input and the pointer:
    // the key capture, the selected toggle by pad and keys, and the toggles by the mouse. update runs
    // it after the base menu's navigation.
    void updateSettings(const PlayerInputState& now, const PlayerInputState& before, const MenuMouse& mouse);

    // Where the key capture reads the keyboard; an empty source restores the application's keyboard
    // 0.
    static void setKeySource(KeySource source);

    const std::map<std::string, Widget*>& getWidgets() const { return widgets; }
    bool isWaitingForKey() const { return waitingForKey; }

private:
    // The toggle under the selected item's tag; null when there is none.
    Widget* getSelectedWidget() const;
    // The tag the widget is stored under; empty for none.
    std::string findTag(const Widget& widget) const;
    // Sets the toggle and, for the display toggles, the setting's byte, and writes the file.
    void applySetting(Widget& widget, const std::string& tag, float value);
    void scanKeys();
    // The key button's text for the key of that code: its layout label with "{key}" replaced by the
    // key's name (or the name after it when the label has no "{key}"); code 0 names no key.
    std::wstring keyText(int32_t code) const;

    std::map<std::string, Widget*> widgets;
    MenuItem keyItem;
    bool waitingForKey = false;
    std::wstring keyLabel;
    std::array<bool, kKeyCount> keyStates{};
};
