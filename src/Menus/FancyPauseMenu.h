#pragma once

#include "Menus/Menu.h"

#include "Application/DialogCallback.h"
#include "Client/PaletteManager.h"

#include <map>
#include <optional>
#include <string>

class Scene;
class TTFText;
struct MenuMouse;

// The in-game pause menu ("fancypausemenu"): back to the game, the pads' rumble and voice chat
// toggles, the music and sound-effect volume sliders, back to the limbo level and out to the main menu
// (both after a question), and the two players' profile names beside their characters' names in
// TrueType text, which shows any character a profile name holds. A widget is worked with pad and keys
// while the button of its name is selected, and with the mouse at any time. The TrueType texts exist
// only while the menu is shown. Main thread only; the pause popup's scene is the top scene whenever
// the menu is worked on.
class FancyPauseMenu final : public Menu, public DialogCallback
{
public:
    // scene: the pause popup's scene, which outlives the menu.
    explicit FancyPauseMenu(Scene* scene);
    ~FancyPauseMenu() override;

    void onButton(const MenuXmlAttributes& attributes) override;
    void onText(const MenuXmlAttributes& attributes) override;
    void onToggle(const MenuXmlAttributes& attributes) override;
    void onSlider(const MenuXmlAttributes& attributes) override;
    // Forgets the widgets; the base deletes them.
    void clear() override;
    void update(float dt) override;
    void show() override;
    void hide() override;
    // Hides the menu and selects the first item for the next pause.
    void back() override;
    void onItemActivated(MenuItem item) override;
    void onSelectionChanged(MenuItem item) override;
    void onYes(const std::string& id) override;

    // The widgets' part of a frame, from this and the previous frame's menu input and the pointer:
    // every slider and toggle follows the mouse, the selected item's widget the pad and keys, and each
    // widget's frame ends. update runs it after the base menu's navigation.
    void updateWidgets(const PlayerInputState& now, const PlayerInputState& before, const MenuMouse& mouse,
                       float dt);
    // The widget whose name is the selected item's tag; null when there is none.
    Widget* getSelectedWidget() const;
    // Online play, or a room waiting for the second player, with a voice chat manager.
    static bool isVoiceChatAvailable();

    const std::map<std::string, Widget*>& getWidgets() const { return widgets; }
    Widget* getDraggedSlider() const { return draggedSlider; }
    // The TrueType texts in the order Pim's name, Lox's name, Pim's label, Lox's label; null while
    // hidden.
    TTFText* getNameText(int32_t slot) const { return slot == 0 ? pimNameText : loxNameText; }
    TTFText* getLabelText(int32_t slot) const { return slot == 0 ? pimLabelText : loxLabelText; }

private:
    void makeTrueTypeTexts();
    void deleteTrueTypeTexts();
    void handleSliderInput(Widget& slider, const PlayerInputState& now);
    void handleToggleInput(Widget& toggle, const PlayerInputState& now, const PlayerInputState& before);
    void handleSliderMouse(Widget& slider, const MenuMouse& mouse);
    void handleToggleMouse(Widget& toggle, const MenuMouse& mouse);
    void applyToggle(Widget& toggle, const std::string& widgetName, float value);
    void applySlider(const Widget& widget);
    // The name the widget is registered under; empty for a widget of no name.
    std::string findWidgetName(const Widget& widget) const;

    std::map<std::string, Widget*> widgets;
    Scene* scene = nullptr;
    TextSprite* pimName = nullptr;
    TextSprite* pimLabel = nullptr;
    TextSprite* loxName = nullptr;
    TextSprite* loxLabel = nullptr;
    MenuItem restartItem;
    MenuItem exitItem;
    MenuItem voiceChatItem;
    Widget* voiceChatToggle = nullptr;
    TTFText* pimNameText = nullptr;
    TTFText* loxNameText = nullptr;
    TTFText* pimLabelText = nullptr;
    TTFText* loxLabelText = nullptr;
    Widget* draggedSlider = nullptr;
    // The palettes the level showed when the menu dimmed them, put back when it hides.
    std::optional<PaletteManager::Palettes> palettesBelow;
};
