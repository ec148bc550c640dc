#pragma once

#include "Menus/IMenuXmlReaderCallback.h"
#include "Menus/MenuItem.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class Model;
class Sprite;
class State;
class TextSprite;
class Widget;
class WidgetSlider;
class WidgetToggle;
struct CreditLine;
struct MenuMouse;
struct PlayerInputState;

// The base of every menu screen: its layout document (named after the menu) read into scene objects
// under the menu's own root node, the selection among its buttons moved by keys, pads (with repeat
// while the vertical axis is held) and the mouse, the selected button marked and highlighted, the
// menu sounds and music, and the "gotoMenu..." and "back" actions. Positions are menu units (half the
// window height, origin at the centre, y downwards). Screens override what their layout cannot say.
// Main thread only; the top scene of the scene stack is the menu's scene.
class Menu : public IMenuXmlReaderCallback
{
public:
    explicit Menu(std::string name);

    void onButton(const MenuXmlAttributes& attributes) override;
    void onText(const MenuXmlAttributes& attributes) override;
    void onCredit(const MenuXmlAttributes& attributes) override;
    void onMusic(const MenuXmlAttributes& attributes) override;
    void onModel(const MenuXmlAttributes& attributes) override;
    void onToggle(const MenuXmlAttributes& attributes) override;
    void onSprite(const MenuXmlAttributes& attributes) override;
    void onToggleBegin() override;
    void onToggleEnd() override;
    void onSlider(const MenuXmlAttributes& attributes) override;
    void onSliderBegin() override;
    void onSliderEnd() override;
    void onTheme(const MenuXmlAttributes& attributes) override;
    void onOtherElement(std::string value, const MenuXmlAttributes& attributes) override;
    void onOtherElementEnd(std::string value, const MenuXmlAttributes& attributes) override;
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Reads the layout and selects item 0.
    virtual void load();
    // Deletes what the layout made; themes, music and the selected index stay.
    virtual void clear();
    virtual void reload();
    virtual void update(float dt);
    virtual void show();
    virtual void hide();
    // The selected item's text position; (0, 0) without items.
    virtual Vector2 getSelectedItemPosition();
    virtual bool isActive();
    // Replaces the first static text; nothing without one.
    virtual void setText(std::wstring text);
    virtual void resetButtons() {}
    // Every item of the item's tag becomes unselectable and its text is detached, or the reverse.
    virtual void disableItem(MenuItem item);
    virtual void enableItem(MenuItem item);
    virtual void showButtons(int32_t) {}
    // The first (or, fromEnd, the last) selectable item.
    virtual void selectEdgeItem(bool fromEnd);
    virtual void detachWidget(Widget* widget);
    virtual void attachWidget(Widget* widget);
    virtual void selectPrevious();
    virtual void selectNext();
    virtual void onLeft() {}
    virtual void onRight() {}
    // One menu back in the menu state, only while it is the current state.
    virtual void back();
    virtual void onItemActivated(MenuItem item);
    virtual void onSelectionChanged(MenuItem) {}
    virtual void onUpdate(float) {}

    // The objects of the layout elements, made in the top scene and owned by the menu.
    MenuItem addButton(const MenuXmlAttributes& attributes);
    TextSprite* addText(const MenuXmlAttributes& attributes);
    CreditLine* addCredit(const MenuXmlAttributes& attributes);
    // A model of the file in the top scene, tinted by the palette cells color1 and color2 (untinted
    // unless both hold two numbers), its y upwards, under the menu root.
    Model* addModel(const MenuXmlAttributes& attributes);
    WidgetToggle* addToggle(const MenuXmlAttributes& attributes);
    WidgetSlider* addSlider(const MenuXmlAttributes& attributes);
    Sprite* addSprite(const MenuXmlAttributes& attributes, bool noMipmaps);
    std::string addTheme(const MenuXmlAttributes& attributes);
    // The caller takes the object over: it leaves the lists, neither deleted nor detached.
    void releaseText(TextSprite* text);
    void releaseSprite(Sprite* sprite);

    // Wraps around and skips unselectable items; lands with the move sound.
    void moveSelection(int32_t step);
    void selectItem(int32_t index);
    void selectItemByTag(const std::string& tag);
    // The item's text without the selection marks.
    std::wstring getItemLabel(const MenuItem& item) const;
    // Gives the item a new text, with the selection marks while it is the selected one.
    void setItemLabel(const MenuItem& item, const std::wstring& label);
    // The state registered as the menu state; null while there is none.
    static State* getMenuState();
    // The pointer in menu units.
    static Vector2 getMousePosition();
    void updateMusic();
    void updateMouse();
    // The navigation of one frame from this frame's and the previous frame's merged menu input: the
    // edges of the axes (axis 0 vertical, negative up) and buttons, the vertical key repeat, confirm and
    // back. update runs it with the records of the menu input manager.
    void applyInput(const PlayerInputState& now, const PlayerInputState& before, float dt);

    const std::string& getName() const { return name; }
    Ruviv::PNode* getRoot() const { return root; }
    int32_t getSelectedIndex() const { return selectedIndex; }
    const std::vector<MenuItem>& getItems() const { return items; }
    const std::vector<TextSprite*>& getTexts() const { return texts; }
    const std::vector<CreditLine*>& getCredits() const { return credits; }
    const std::vector<Model*>& getModels() const { return models; }
    const std::vector<WidgetToggle*>& getToggles() const { return toggles; }
    const std::vector<WidgetSlider*>& getSliders() const { return sliders; }
    const std::vector<Sprite*>& getSprites() const { return sprites; }
    const std::vector<std::string>& getThemes() const { return themes; }
    const std::string& getMusicName() const { return musicName; }
    const std::vector<int32_t>& getTrackVolumes() const { return trackVolumes; }
    void setSelectionMarkerStyle(int32_t style) { selectionMarkerStyle = style; }
    void setHandlesLobbyInvitations(bool on) { handlesLobbyInvitations = on; }
    void setCanGoBack(bool on) { canGoBack = on; }

protected:
    // The item's box widened by MENU_MOUSE_HOVER_SIZE_BUFFER of its height holds the point.
    static bool containsPoint(const MenuItem& item, const Vector2& point);
    static Vector2 toMenuUnits(const MenuMouse& mouse);
    void closeWidget(Widget* widget);
    static void setItemText(MenuItem& item, const std::wstring& text);
    bool hasSelectedItem() const;

    bool active = false;
    int32_t selectionMarkerStyle = 0;
    bool handlesLobbyInvitations = false;
    float repeatContinuous = 0.0f;
    bool canGoBack = true;
    int32_t selectedIndex = 0;
    std::string name;
    Ruviv::PNode* root = nullptr;
    std::vector<MenuItem> items;
    std::vector<TextSprite*> texts;
    std::vector<CreditLine*> credits;
    std::vector<Model*> models;
    std::vector<WidgetToggle*> toggles;
    std::vector<WidgetSlider*> sliders;
    std::vector<Sprite*> sprites;
    std::vector<std::string> themes;
    std::string musicName;
    // The one-name list the music is played from, kept so a frame's music call copies nothing.
    std::vector<std::string> musicSet;
    std::vector<int32_t> trackVolumes;
    bool insideToggle = false;
    bool insideSlider = false;
    float repeatTimer = 0.0f;
    Vector2 lastMousePosition;
};
