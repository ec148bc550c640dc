/*
 * Lets two local players share out the input devices, confirm profiles and start play. The layout
 * callbacks collect icons, texts and positions; show builds one controller per player, resets the
 * icons and gives out the first available devices, and hide drops the controllers again. Each
 * update runs the base menu, then the controllers, the panels and a pending start, and only
 * afterwards moves icons, polls the pads and refreshes "start". Icons and controllers meet in
 * setOwner, which passes a change of owner on as a change of the controller's device. A
 * controller's index in the list is its player number throughout.
 */
#include "Menus/FancyPlayMenu.h"

#include "Menus/FancyPlayMenuController.h"
#include "Menus/MenuSounds.h"
#include "Menus/MenuState.h"

#include "Client/Sprite.h"
#include "Application/InGameState.h"
#include "Application/GamepadManager.h"
#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/MenuInputManager.h"
#include "Application/StateManager.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Color.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/PlayerProfile.h"
#include "Foundation/ProfileManager.h"

#include <algorithm>

namespace {

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr int32_t kJoinSound = 2;
constexpr int32_t kWholePad = 0;
constexpr int32_t kFirstKeyboard = 4;
constexpr int32_t kSecondKeyboard = 5;
// Ids below this are polled for a connection. The keyboard layouts, 4 and 5, lie above it and so
// keep the availability their icons start with.
constexpr int32_t kPadIds = 4;
constexpr int32_t kPlayerCount = 2;

// The text tags of each group, for the first and the second player, in group order.
constexpr const char* kGroupTags[FancyPlayMenu::kTextGroupCount][kPlayerCount] = {
    {"selected1", "selected2"},           {"selected1kb1", "selected2kb1"},
    {"selected1kb2", "selected2kb2"},     {"unselected1", "unselected2"},
    {"unselected1kb1", "unselected2kb1"}, {"unselected1kb2", "unselected2kb2"},
    {"unavailable1", "unavailable2"},
};
// Row numbers in kGroupTags: rows 0 to 2 and 3 to 5 each run pad, first keyboard, second keyboard,
// and row 6 has no device variants. Reordering the table means changing these three and
// groupOffsetOfDevice with it.
constexpr size_t kSelected = 0;
constexpr size_t kUnselected = 3;
constexpr size_t kUnavailable = 6;

// Scales the channels from 0..255 to the 0..1 range that the sprites' colours use, so 255 gives
// 1.0 and 51 gives 0.2. Alpha is left out, since only the three colour channels are returned.
Vector3 pointerColour(const std::string& text)
{
    const Color colour(text, 255);
    return Vector3(static_cast<float>(colour.red()) / 255.0f, static_cast<float>(colour.green()) / 255.0f,
                   static_cast<float>(colour.blue()) / 255.0f);
}

// The device ids of the icons in layout order: the pads 0 and 1, then the two keyboard layouts.
int32_t deviceIdOfIcon(size_t index)
{
    constexpr int32_t ids[] = {0, 1, kFirstKeyboard, kSecondKeyboard};
    // A fifth icon and later ones fall back to the first keyboard's id; handleOwnDeviceInput then
    // lets only the first icon with that id answer.
    return index < 4 ? ids[index] : kFirstKeyboard;
}

// Within a device id's three groups (pad, first keyboard, second keyboard), the one it shows.
size_t groupOffsetOfDevice(int32_t deviceId)
{
    // The result is added to kSelected or kUnselected to find the row to show: the second keyboard
    // on a side not yet confirmed gives 3 + 2 = 5, which is "unselected1kb2" for the first player.
    if (deviceId == kFirstKeyboard) {
        return 1;
    }
    return deviceId == kSecondKeyboard ? 2 : 0;
}

// The cast gives null when there is no menu state or it is of another type, so callers test the
// result and carry on without bubbles and characters.
MenuState* menuState()
{
    return dynamic_cast<MenuState*>(Menu::getMenuState());
}

bool hasItem(const MenuItem& item)
{
    return item.text != nullptr;
}

} // namespace

FancyPlayMenu::FancyPlayMenu()
    : Menu("fancyplaymenu"), pimColour(pointerColour(PLAYER_POINTER_COLOR_PIM)),
      loxColour(pointerColour(PLAYER_POINTER_COLOR_LOX))
{
    setHandlesLobbyInvitations(true);
}

// Defined here because the header only declares FancyPlayMenuController, and deleting the
// unique_ptr list needs the complete type.
FancyPlayMenu::~FancyPlayMenu() = default;

void FancyPlayMenu::onButton(const MenuXmlAttributes& attributes)
{
    if (attributes.tag == "dummy") {
        // The dummy is a button without visible text. selectDummy makes it the base menu's
        // selected item while a device icon is highlighted, so neither "start" nor "back" is
        // selected then.
        dummyItem = addButton(attributes);
        setItemText(dummyItem, L"");
    } else if (attributes.tag == "back") {
        backItem = addButton(attributes);
    } else if (attributes.tag == "start") {
        startItem = addButton(attributes);
    } else {
        Menu::onButton(attributes);
    }
}

void FancyPlayMenu::onText(const MenuXmlAttributes& attributes)
{
    if (attributes.tag == "name1" || attributes.tag == "name2") {
        // No text is made for the name tags. The attributes are kept and handed to the player's
        // controller in createControllers.
        nameAttributes[attributes.tag == "name1" ? 0 : 1] = attributes;
        return;
    }
    for (size_t group = 0; group < kTextGroupCount; ++group) {
        for (size_t player = 0; player < kPlayerCount; ++player) {
            if (attributes.tag == kGroupTags[group][player]) {
                // A tag may occur more than once in the layout: each such text joins the same
                // list, and changeGroup attaches or detaches the whole list together.
                TextSprite* text = addText(attributes);
                if (player < textGroups[group].size()) {
                    textGroups[group][player].push_back(text);
                }
                return;
            }
        }
    }
    Menu::onText(attributes);
}

void FancyPlayMenu::onModel(const MenuXmlAttributes& attributes)
{
    if (attributes.tag == "pim") {
        // Only the position is kept. It places the character in updatePlayerPanels, and its x is
        // also where the player's device icon moves to in setOwner.
        pimPosition = attributes.position;
    } else if (attributes.tag == "lox") {
        loxPosition = attributes.position;
    } else {
        Menu::onModel(attributes);
    }
}

void FancyPlayMenu::onSprite(const MenuXmlAttributes& attributes)
{
    if (attributes.tag == "selectable") {
        DeviceIcon icon;
        icon.icon = addSprite(attributes, false);
        icon.homePosition = icon.icon->getPosition();
        const Vector4& tint = icon.icon->getTint();
        icon.homeTint = Vector3(tint.getX(), tint.getY(), tint.getZ());
        // The id follows from how many icons came before, so the layout's order decides it: the
        // first two icons become pads 0 and 1, the third id 4 and the fourth id 5.
        icon.deviceId = deviceIdOfIcon(icons.size());
        icons.push_back(icon);
    } else if (attributes.tag == "dot") {
        // Dots pair up with icons in layout order, each going to the first icon that has none yet.
        // A dot must therefore come after its icon, and one that finds no free icon makes no
        // sprite.
        const auto free = std::find_if(icons.begin(), icons.end(),
                                       [](const DeviceIcon& icon) { return icon.marker == nullptr; });
        if (free != icons.end()) {
            free->marker = addSprite(attributes, true);
            free->marker->detach();
        }
    } else if (attributes.tag == "selector") {
        selector = addSprite(attributes, true);
    } else {
        Menu::onSprite(attributes);
    }
}

void FancyPlayMenu::load()
{
    // onText stores a text only where the player's list exists, so both lists of every group are
    // made before the base loads the layout.
    for (auto& group : textGroups) {
        group.assign(kPlayerCount, {});
    }
    Menu::load();
    reportMissingElements();
}

// Only writes to the log. The code that uses these elements tests for them itself, so the screen
// still runs when one is absent.
void FancyPlayMenu::reportMissingElements()
{
    const std::pair<const char*, bool> needed[] = {{"selector", selector != nullptr},
                                                   {"dummy", hasItem(dummyItem)},
                                                   {"back", hasItem(backItem)},
                                                   {"start", hasItem(startItem)},
                                                   {"selectable", !icons.empty()}};
    for (const auto& [tag, present] : needed) {
        if (!present) {
            Log::write(std::string("FancyPlayMenu: the layout has no element tagged \"") + tag +
                       "\"; the screen goes without it");
        }
    }
    const auto withoutDot = std::count_if(icons.begin(), icons.end(),
                                          [](const DeviceIcon& icon) { return icon.marker == nullptr; });
    if (withoutDot > 0) {
        Log::write("FancyPlayMenu: the layout has no \"dot\" for " + std::to_string(withoutDot) +
                   " of its device icons");
    }
}

// The pointers are dropped here without deleting anything. Emptying the groups also makes
// getTextGroup return its empty list until load sizes them again.
void FancyPlayMenu::clear()
{
    Menu::clear();
    for (auto& group : textGroups) {
        group.clear();
    }
    icons.clear();
    selector = nullptr;
    dummyItem = MenuItem();
    backItem = MenuItem();
    startItem = MenuItem();
}

// Returns a shared empty list for a group or player out of range, and also after clear, so callers
// can loop over the result without a test.
const std::vector<TextSprite*>& FancyPlayMenu::getTextGroup(size_t group, size_t player) const
{
    static const std::vector<TextSprite*> none;
    if (group >= kTextGroupCount || player >= textGroups[group].size()) {
        return none;
    }
    return textGroups[group][player];
}

void FancyPlayMenu::show()
{
    Menu::show();
    // -1 equals neither 0 nor 1, so the first panel update after a show attaches or detaches every
    // group whatever state the texts were left in.
    for (auto& group : groupShown) {
        group.fill(-1);
    }
    startShown = -1;
    createControllers();
    resetDeviceIcons();
    updateDeviceAvailability();
    // Starts the highlight four steps on from the icon chosen so far. With four icons, pad 0
    // connected and "start" disabled, 0 goes to 4, which is "start" and is skipped, then to 8,
    // which wraps to 2, the first keyboard.
    moveSelection(4);
    autoAssignDevices();
}

void FancyPlayMenu::hide()
{
    Menu::hide();
    controllers.clear();
}

// The first player may choose only the local profile, the second any other profile that is not
// remote. Either list can be empty, and allPlayersReady then waits for a selected profile. The
// push order fixes the player numbers.
void FancyPlayMenu::createControllers()
{
    ProfileManager& profiles = ProfileManager::getInstance();
    std::vector<PlayerProfile*> first;
    if (PlayerProfile* local = profiles.getLocalProfile()) {
        first.push_back(local);
    }
    std::vector<PlayerProfile*> second;
    for (PlayerProfile* profile : profiles.getOtherProfiles()) {
        if (profile->type != PlayerProfileType::Remote) {
            second.push_back(profile);
        }
    }
    controllers.clear();
    controllers.push_back(std::make_unique<FancyPlayMenuController>(nullptr, first, nameAttributes[0]));
    controllers.push_back(std::make_unique<FancyPlayMenuController>(nullptr, second, nameAttributes[1]));
}

// Sets the owners directly instead of through setOwner, so no controller is touched and no sound
// plays. show calls it right after making new controllers, and autoAssignDevices then gives the
// devices out.
void FancyPlayMenu::resetDeviceIcons()
{
    selection = 0;
    if (selector != nullptr && !icons.empty()) {
        selector->setPosition(icons.front().homePosition);
    }
    for (DeviceIcon& icon : icons) {
        icon.icon->setColor(icon.homeTint);
        icon.icon->setPosition(icon.homePosition);
        icon.owner = kNobody;
        if (icon.marker != nullptr && icon.available) {
            icon.marker->detach();
        }
    }
}

// Polls the pads and acts only on a change of connection. A missing pad's icon is replaced by its
// marker, its owner loses the device, and after any change the devices are dealt out afresh to
// both players.
void FancyPlayMenu::updateDeviceAvailability()
{
    bool changed = false;
    const auto count = static_cast<int32_t>(icons.size());
    for (int32_t i = 0; i < count; ++i) {
        DeviceIcon& icon = icons[static_cast<size_t>(i)];
        if (icon.deviceId < kPadIds) {
            const bool now = GamepadManager::getInstance().isPadConnected(icon.deviceId);
            if (now != icon.available) {
                icon.available = now;
                changed = true;
                if (now) {
                    icon.icon->attachTo(root);
                    if (icon.marker != nullptr) {
                        icon.marker->detach();
                    }
                } else {
                    icon.icon->detach();
                    if (icon.marker != nullptr) {
                        icon.marker->attachTo(root);
                    }
                }
            }
        }
        if (!icon.available) {
            // The loop goes on to the next icon, so a run of missing pads is skipped in one pass:
            // with both pads out, the selection goes from 0 to 1 and then to 2.
            if (selection == i) {
                selection = (i + 1) % count;
            }
            if (icon.owner == 0 || icon.owner == 1) {
                // Runs after available has become false, so sendHome leaves the marker attached in
                // place of the missing icon.
                setOwner(icon, kNobody, true);
            }
        }
    }
    if (changed) {
        // A newly connected pad also takes part. If the keyboards belong to players 0 and 1 and
        // pad 0 is plugged in, pad 0 goes to player 0, the first keyboard to player 1, and the
        // second keyboard goes home.
        autoAssignDevices();
    }
}

void FancyPlayMenu::autoAssignDevices()
{
    for (const auto& controller : controllers) {
        controller->update(0.0f);
    }
    // The first two available icons in layout order go to players 0 and 1, without a sound.
    // setOwner sends home whatever icon a player held before.
    int32_t player = 0;
    for (DeviceIcon& icon : icons) {
        if (player >= kPlayerCount) {
            break;
        }
        if (icon.available) {
            setOwner(icon, player, false);
            ++player;
        }
    }
}

void FancyPlayMenu::selectDummy()
{
    // Selected already, the dummy keeps its empty text: nothing is built again every frame.
    if (!hasItem(dummyItem) ||
        (hasSelectedItem() && items[static_cast<size_t>(selectedIndex)].text == dummyItem.text)) {
        return;
    }
    selectItemByTag("dummy");
    setItemText(dummyItem, L"");
}

void FancyPlayMenu::update(float dt)
{
    if (selection >= 0 && selection < static_cast<int32_t>(icons.size())) {
        selectDummy();
    }
    Menu::update(dt);
    // The base update can end with the menu no longer active, for instance after going back. hide
    // has then cleared the controllers, so the rest of the frame is skipped.
    if (!isActive()) {
        return;
    }
    bool swap = false;
    for (const auto& controller : controllers) {
        controller->update(dt);
        swap = swap || controller->wasSwapPressed();
    }
    MenuState* state = menuState();
    // The characters are swapped only while both controllers are active. Both are updated before
    // the test, and a press by both in one frame still swaps once.
    const bool bothActive = controllers.size() == kPlayerCount &&
                            std::all_of(controllers.begin(), controllers.end(),
                                        [](const auto& controller) { return controller->isActive(); });
    if (swap && bothActive && state != nullptr) {
        state->swapCharacters();
    }
    // Comes before the countdown because it sets the controllers' player slots, which startGame
    // reads.
    updatePlayerPanels(state);
    updateStartCountdown(dt);
    if (!isActive()) {
        return;
    }
    const MenuInputManager& input = MenuInputManager::getInstance();
    handleOwnDeviceInput(input.getDeviceStates(), input.getPreviousDeviceStates());
    updateDeviceAvailability();
    updateStartButton();
}

// The pointer selects "start" or "back" through the base menu when it moves over them: the selection
// leaves the icons with it.
void FancyPlayMenu::onSelectionChanged(MenuItem item)
{
    // Other tags, the dummy's among them, leave selection alone. Without this, selecting the dummy
    // for an icon would lose which icon is highlighted.
    if (item.tag != "start" && item.tag != "back") {
        return;
    }
    selection = item.tag == "start" ? kStartSelected : kBackSelected;
    if (selector != nullptr) {
        selector->setTint(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void FancyPlayMenu::selectPrevious()
{
    moveSelection(-1);
}

void FancyPlayMenu::selectNext()
{
    moveSelection(1);
}

void FancyPlayMenu::back()
{
    Menu::back();
    if (MenuState* state = menuState()) {
        state->endFloating();
    }
}

void FancyPlayMenu::onItemActivated(MenuItem item)
{
    Menu::onItemActivated(item);
    if (item.tag == "start") {
        requestStart();
    }
}

// Start and back each have two values: the stored ones, -2 and -1, and the ones a walk reaches
// past the last icon, n and n + 1. Both forms are accepted.
bool FancyPlayMenu::isSelectable(int32_t position) const
{
    const auto n = static_cast<int32_t>(icons.size());
    if (position == kStartSelected || position == n) {
        return startEnabled && hasItem(startItem);
    }
    if (position == kBackSelected || position == n + 1) {
        return true;
    }
    return position >= 0 && position < n && icons[static_cast<size_t>(position)].available;
}

// A step of 0 skips the walk and only applies the present selection to the selector and the base
// menu.
void FancyPlayMenu::moveSelection(int32_t step)
{
    const auto n = static_cast<int32_t>(icons.size());
    if (step != 0) {
        // Back is always selectable, so the walk ends within one cycle.
        do {
            // The cycle has n + 2 places, and values that differ by n + 2 mean the same place.
            // With four icons, one step on from icon 3 gives 4, "start"; one step back from -2
            // gives -3, which wraps to 3, the last icon.
            selection += step;
            while (selection < kStartSelected) {
                selection += n + 2;
            }
            while (selection >= n + 2) {
                selection -= n + 2;
            }
        } while (!isSelectable(selection));
    }
    if (selection >= 0 && selection < n) {
        if (selector != nullptr) {
            selector->setPosition(icons[static_cast<size_t>(selection)].homePosition);
        }
        selectDummy();
        if (selector != nullptr) {
            selector->setTint(1.0f, 1.0f, 1.0f, 1.0f);
        }
        return;
    }
    if (selector != nullptr) {
        selector->setTint(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The walk's values n and n + 1 are turned into the stored constants here, so outside this
    // method a selection of 0 or more is an icon index.
    if (selection == kStartSelected || selection == n) {
        selectItemByTag("start");
        selection = kStartSelected;
    } else {
        selectItemByTag("back");
        selection = kBackSelected;
    }
}

void FancyPlayMenu::handleDeviceInput(const PlayerInputState& now, const PlayerInputState& before)
{
    if (selection >= 0 && selection < static_cast<int32_t>(icons.size())) {
        pushIcon(static_cast<size_t>(selection), now, before);
    }
}

void FancyPlayMenu::handleOwnDeviceInput(const DeviceRecords& now, const DeviceRecords& before)
{
    for (size_t index = 0; index < icons.size(); ++index) {
        const int32_t device = icons[index].deviceId;
        // Icons beyond the four laid out share a device id: only the first of them answers to it.
        const auto first = std::find_if(icons.begin(), icons.end(),
                                        [device](const DeviceIcon& icon) { return icon.deviceId == device; });
        // The id indexes the records, so it must lie within their range. A missing pad's icon
        // ignores input altogether.
        if (device < 0 || device >= MenuInputManager::kDeviceCount || !icons[index].available ||
            first != icons.begin() + static_cast<std::ptrdiff_t>(index)) {
            continue;
        }
        pushIcon(index, now[static_cast<size_t>(device)], before[static_cast<size_t>(device)]);
    }
}

// Only a crossing of the dead zone or a fresh d-pad press counts, so a stick held over pushes once
// and must come back inside the zone before it pushes the same way again. The stick is tested
// first, the d-pad only when the stick gave no push.
void FancyPlayMenu::pushIcon(size_t index, const PlayerInputState& now, const PlayerInputState& before)
{
    const float d = MENU_PAUSE_WIDGET_DEADZONE;
    int32_t direction = 0;
    if (now.moveX < -d && before.moveX >= -d) {
        direction = -1;
    } else if (now.moveX > d && before.moveX <= d) {
        direction = 1;
    } else if (now.dpadLeft != 0 && before.dpadLeft == 0) {
        direction = -1;
    } else if (now.dpadRight != 0 && before.dpadRight == 0) {
        direction = 1;
    }
    DeviceIcon& icon = icons[index];
    // Going from one side to the other takes two pushes, with nobody in between: from player 0, a
    // push right gives 4 and the next one gives 1. A push towards the side that already holds the
    // icon does nothing.
    if (direction > 0 && icon.owner != 1) {
        setOwner(icon, icon.owner == 0 ? kNobody : 1, true);
    } else if (direction < 0 && icon.owner != 0) {
        setOwner(icon, icon.owner == 1 ? kNobody : 0, true);
    }
    // Only the height is taken over; the selector keeps its x while the icon moves to a side.
    if (selector != nullptr && static_cast<int32_t>(index) == selection) {
        selector->setPosition(Vector2(selector->getPosition().x, icon.icon->getPosition().y));
    }
}

// Resets the icon alone. The player's controller is left as it is, because setOwner has by then
// given it another device or none.
void FancyPlayMenu::sendHome(DeviceIcon& icon)
{
    icon.icon->setColor(icon.homeTint);
    icon.icon->setPosition(icon.homePosition);
    icon.owner = kNobody;
    if (icon.marker != nullptr && icon.available) {
        icon.marker->detach();
    }
}

// The icon must be an element of icons, since the loop at the end tells it from the others by
// address. Any owner other than 0 or 1 means nobody, and sound has an effect only when a player
// receives the icon.
void FancyPlayMenu::setOwner(DeviceIcon& icon, int32_t owner, bool sound)
{
    if (owner == 0 || owner == 1) {
        icon.icon->setColor(owner == 0 ? pimColour : loxColour);
        // Only x moves to the player's side. Keeping the home height leaves each icon in its own
        // row.
        icon.icon->setPosition(Vector2(owner == 0 ? pimPosition.x : loxPosition.x, icon.homePosition.y));
        if (static_cast<size_t>(owner) < controllers.size()) {
            FancyPlayMenuController& controller = *controllers[static_cast<size_t>(owner)];
            controller.setDevice(MenuInputManager::getInstance().getDevice(icon.deviceId));
            controller.skipNextInput();
        }
        if (sound) {
            playMenuSound(kJoinSound);
        }
        icon.owner = owner;
        if (icon.marker != nullptr) {
            icon.marker->attachTo(root);
        }
    } else {
        // Read before sendHome overwrites the owner, so that the right controller gives up its
        // device.
        const int32_t former = icon.owner;
        if ((former == 0 || former == 1) && static_cast<size_t>(former) < controllers.size()) {
            FancyPlayMenuController& controller = *controllers[static_cast<size_t>(former)];
            controller.setDevice(nullptr);
            controller.skipNextInput();
        }
        sendHome(icon);
    }
    // Each player holds one device at most.
    for (DeviceIcon& other : icons) {
        if (&other != &icon && other.owner == icon.owner && icon.owner != kNobody) {
            sendHome(other);
        }
    }
}

// Shows one of the seven text groups per player: unavailable without a device, otherwise the
// selected or unselected variant for the device held. State may be null; the texts and player
// slots are still updated then.
void FancyPlayMenu::updatePlayerPanels(MenuState* state)
{
    for (size_t player = 0; player < kPlayerCount && player < controllers.size(); ++player) {
        const FancyPlayMenuController& controller = *controllers[player];
        const auto slot = static_cast<int32_t>(player);
        if (state != nullptr) {
            state->showBubble(slot, player == 0 ? leftBubblePosition : rightBubblePosition);
        }
        const auto owned = std::find_if(icons.begin(), icons.end(),
                                        [slot](const DeviceIcon& icon) { return icon.owner == slot; });
        const size_t offset = owned != icons.end() ? groupOffsetOfDevice(owned->deviceId) : 0;
        const bool hasDevice = controller.getDevice() != nullptr;
        const bool confirmed = hasDevice && controller.isConfirmed();
        // A side without a device stays as light as a confirmed one, so its hint reads dark on light;
        // only a side choosing its profile closes its bubble.
        if (state != nullptr) {
            if (confirmed || !hasDevice) {
                state->setBubbleTransparent(slot);
            } else {
                state->setBubbleOpaque(slot);
            }
        }
        // With the first keyboard confirmed the offset is 1, so k = 1 shows row 1 and hides row 4,
        // while the other two rounds hide rows 0, 3, 2 and 5.
        for (size_t k = 0; k < 3; ++k) {
            showGroup(kSelected + k, player, confirmed && k == offset);
            showGroup(kUnselected + k, player, hasDevice && !confirmed && k == offset);
        }
        showGroup(kUnavailable, player, !hasDevice);
    }
    if (state != nullptr) {
        state->placeCharacters(pimPosition, loxPosition);
    }
    for (size_t player = 0; player < controllers.size(); ++player) {
        controllers[player]->setPlayerSlot(static_cast<int32_t>(player));
    }
}

void FancyPlayMenu::changeGroup(size_t group, size_t player, bool shown)
{
    groupShown[group][player] = shown ? 1 : 0;
    for (TextSprite* text : getTextGroup(group, player)) {
        if (shown && root != nullptr) {
            text->attachTo(root);
        } else if (!shown) {
            text->detach();
        }
    }
}

// Needs three things of each controller: confirmed, a device and a profile. For an empty list
// all_of gives true, so the answer has meaning only between show, which makes the controllers, and
// hide, which drops them.
bool FancyPlayMenu::allPlayersReady() const
{
    return std::all_of(controllers.begin(), controllers.end(), [](const auto& controller) {
        return controller->isConfirmed() && controller->getDevice() != nullptr &&
               controller->getSelectedProfile() != nullptr;
    });
}

void FancyPlayMenu::updateStartButton()
{
    // Worked out every frame, even without a "start" button, because isSelectable reads it. The
    // button itself is touched only when startShown differs.
    startEnabled = allPlayersReady();
    if (!hasItem(startItem) || startShown == (startEnabled ? 1 : 0)) {
        return;
    }
    startShown = startEnabled ? 1 : 0;
    if (startEnabled) {
        enableItem(startItem);
    } else {
        disableItem(startItem);
    }
}

// Asks for readiness again instead of relying on startEnabled, which dates from the end of the
// last update. Activating "start" during the countdown begins the delay anew.
void FancyPlayMenu::requestStart()
{
    if (allPlayersReady()) {
        startRequested = true;
        startCountdown = MENU_START_DELAY;
    }
}

void FancyPlayMenu::updateStartCountdown(float dt)
{
    if (!startRequested) {
        return;
    }
    // A player who lost the device meanwhile calls the start off; "start" waits for both again.
    if (!allPlayersReady()) {
        startRequested = false;
        startCountdown = 0.0f;
        return;
    }
    // The start comes in the first frame that brings the countdown to zero or below: with 0.01
    // left and a frame of 0.016 it happens in that frame.
    startCountdown -= dt;
    if (startCountdown <= 0.0f) {
        // Play starts once, whether or not the menu state hides the menu.
        startRequested = false;
        startGame();
    }
}

// Hands the chosen profiles and devices over before calling startGameSequence, because hiding the
// menu destroys the controllers they are read from.
void FancyPlayMenu::startGame()
{
    ProfileManager& profiles = ProfileManager::getInstance();
    for (const auto& controller : controllers) {
        profiles.setPlayerProfile(controller->getPlayerSlot(), controller->getSelectedProfile());
    }
    InputManager& input = InputManager::getInstance();
    input.resetPlayer0();
    input.resetPlayer1();
    input.resetPlayer2();
    // Play gets newly made devices, not the menu's own objects: one for each supported pad slot
    // and one for each keyboard layout. The chosen ones are then found among them by what they
    // stand for.
    std::vector<std::shared_ptr<InputDevice>> fresh;
    for (int32_t pad = 0; pad < GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS; ++pad) {
        fresh.push_back(std::make_shared<Joystick>(pad, kWholePad));
    }
    fresh.push_back(std::make_shared<Keyboard>(0));
    fresh.push_back(std::make_shared<Keyboard>(1));
    for (const auto& controller : controllers) {
        const InputDevice* chosen = controller->getDevice().get();
        const auto matches = [chosen](const std::shared_ptr<InputDevice>& candidate) {
            // Two devices match when their kind is the same and then their keyboard layout or pad
            // index is. Without a chosen device nothing matches and the player gets none here.
            if (chosen == nullptr || candidate->getKind() != chosen->getKind()) {
                return false;
            }
            const auto* keys = dynamic_cast<const Keyboard*>(chosen);
            const auto* candidateKeys = dynamic_cast<const Keyboard*>(candidate.get());
            if (keys != nullptr && candidateKeys != nullptr) {
                return candidateKeys->getLayout() == keys->getLayout();
            }
            const auto* pad = dynamic_cast<const Joystick*>(chosen);
            const auto* candidatePad = dynamic_cast<const Joystick*>(candidate.get());
            return pad != nullptr && candidatePad != nullptr &&
                   candidatePad->getPadIndex() == pad->getPadIndex();
        };
        const auto match = std::find_if(fresh.begin(), fresh.end(), matches);
        if (match != fresh.end()) {
            // Added before the erase, which invalidates the iterator. Removing it from the list
            // keeps the same device from going to the other player or to player 2 as well.
            input.addDevice(controller->getPlayerSlot(), *match);
            fresh.erase(match);
        }
    }
    // What neither player chose goes to player 2. With pad 0 and the first keyboard chosen, that
    // is the remaining pad slots and the second keyboard.
    for (const auto& device : fresh) {
        input.addDeviceToPlayer2(device);
    }
    if (MenuState* state = menuState()) {
        state->startGameSequence();
    }
    if (auto* game = StateManager::getInstance().getInGameState()) {
        game->setPlayMenuFlag(false);
    }
}
