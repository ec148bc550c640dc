#pragma once

#include "Menus/Menu.h"
#include "Menus/MenuXmlAttributes.h"

#include "Application/MenuInputManager.h"

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FancyPlayMenuController;
class MenuState;

// The set-up screen of local play for two ("fancyplaymenu"): one icon per device (the pads 0 and 1 and
// the two keyboard layouts), pushed left to the player of Pim or right to the player of Lox; each
// player's controller picks and confirms a profile with that device, and once both are confirmed
// "start" starts play after MENU_START_DELAY with the chosen profiles and devices. The two menu
// characters float in the two bubbles meanwhile. A pad pulled out gives its icon back and the
// devices are given out again. Main thread only, with the menu layer as the top scene.
class FancyPlayMenu final : public Menu
{
public:
    // One device's icon.
    struct DeviceIcon
    {
        Sprite* icon = nullptr;
        // Null when the layout has fewer dots than icons.
        Sprite* marker = nullptr;
        Vector2 homePosition;
        Vectormath::Aos::Vector3 homeTint{1.0f, 1.0f, 1.0f};
        // The menu input manager's device index: 0, 1 the pads, 4, 5 the keyboard layouts.
        int32_t deviceId = 4;
        // 0 the first player, 1 the second, 4 nobody.
        int32_t owner = 4;
        bool available = true;
    };

    // The selection's values besides the icon indices.
    static constexpr int32_t kStartSelected = -2;
    static constexpr int32_t kBackSelected = -1;
    static constexpr int32_t kNobody = 4;
    static constexpr size_t kTextGroupCount = 7;

    FancyPlayMenu();
    ~FancyPlayMenu() override;

    void onButton(const MenuXmlAttributes& attributes) override;
    void onText(const MenuXmlAttributes& attributes) override;
    void onModel(const MenuXmlAttributes& attributes) override;
    void onSprite(const MenuXmlAttributes& attributes) override;
    void load() override;
    void clear() override;
    void update(float dt) override;
    void show() override;
    void hide() override;
    void selectPrevious() override;
    void selectNext() override;
    void back() override;
    void onItemActivated(MenuItem item) override;
    void onSelectionChanged(MenuItem item) override;

    // Moves the selection through the cycle icon 0 .. icon n-1, start, back, skipping icons not
    // available and start while it is disabled.
    void moveSelection(int32_t step);
    // Pushes the highlighted icon by this and the previous frame's input.
    void handleDeviceInput(const PlayerInputState& now, const PlayerInputState& before);
    // Each device pushes its own icon, by this and the previous frame's input of that device alone
    // (indexed by device id, as the menu input manager numbers them): two players on one keyboard
    // each move the icon of their own keys, whichever icon is highlighted. update runs it with the
    // records of the menu input manager.
    using DeviceRecords = std::array<PlayerInputState, MenuInputManager::kDeviceCount>;
    void handleOwnDeviceInput(const DeviceRecords& now, const DeviceRecords& before);
    // Gives the icon to player 0 or 1, or back to nobody (4); a player's former icon goes home.
    void setOwner(DeviceIcon& icon, int32_t owner, bool sound);
    // Pushes one icon by the direction the input gives (an edge across the dead zone, or a d-pad
    // press); the selector follows when the icon is the highlighted one.
    void pushIcon(size_t index, const PlayerInputState& now, const PlayerInputState& before);
    // Every controller confirmed with a profile.
    bool allPlayersReady() const;

    const std::vector<DeviceIcon>& getDeviceIcons() const { return icons; }
    std::vector<DeviceIcon>& getDeviceIcons() { return icons; }
    int32_t getSelection() const { return selection; }
    Sprite* getSelector() const { return selector; }
    const std::vector<std::unique_ptr<FancyPlayMenuController>>& getControllers() const
    {
        return controllers;
    }
    bool isStartEnabled() const { return startEnabled; }
    bool isStartRequested() const { return startRequested; }
    float getStartCountdown() const { return startCountdown; }
    const Vector2& getPimPosition() const { return pimPosition; }
    const Vector2& getLoxPosition() const { return loxPosition; }
    // The texts of a group (the order of the tag table in the source) for player 0 or 1.
    const std::vector<TextSprite*>& getTextGroup(size_t group, size_t player) const;

private:
    void createControllers();
    void resetDeviceIcons();
    void updateDeviceAvailability();
    void autoAssignDevices();
    void selectDummy();
    void updatePlayerPanels(MenuState* state);
    void showGroup(size_t group, size_t player, bool shown)
    {
        // Inline, since the panels ask for every group every frame and it mostly stays as it is.
        if (groupShown[group][player] != (shown ? 1 : 0)) {
            changeGroup(group, player, shown);
        }
    }
    // Attaches or detaches the group's texts and remembers which.
    void changeGroup(size_t group, size_t player, bool shown);
    void updateStartCountdown(float dt);
    void updateStartButton();
    void requestStart();
    void startGame();
    void sendHome(DeviceIcon& icon);
    bool isSelectable(int32_t position) const;
    // Logs once per load each element the layout lacks that the screen relies on.
    void reportMissingElements();

    Vector2 pimPosition;
    Vector2 loxPosition;
    // The bubbles' middles (y upwards, as models take it): level with the window's middle, so a
    // bubble of the sizes the constants give lies inside the window's height, and near enough to
    // each other that the device icons between them stay on the bubbles.
    Vector2 leftBubblePosition{-0.6f, 0.0f};
    Vector2 rightBubblePosition{0.6f, 0.0f};
    Vectormath::Aos::Vector3 pimColour;
    Vectormath::Aos::Vector3 loxColour;
    std::vector<std::unique_ptr<FancyPlayMenuController>> controllers;
    std::array<MenuXmlAttributes, 2> nameAttributes;
    std::array<std::vector<std::vector<TextSprite*>>, kTextGroupCount> textGroups;
    int32_t selection = 0;
    std::vector<DeviceIcon> icons;
    Sprite* selector = nullptr;
    MenuItem dummyItem;
    MenuItem backItem;
    MenuItem startItem;
    bool startEnabled = false;
    // What the last update showed of each group per player and of "start" (-1 nothing yet since the
    // show), so a frame changes the scene only where something changed.
    std::array<std::array<int8_t, 2>, kTextGroupCount> groupShown{};
    int8_t startShown = -1;
    float startCountdown = 0.0f;
    bool startRequested = false;
};
