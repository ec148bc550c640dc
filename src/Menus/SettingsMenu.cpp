/*
 * Lets the player change the user settings and start a restart or a progress reset. The layout's
 * buttons and toggles arrive through onButton and onToggle, which keep the key button's label and
 * file the toggles by tag. In each update the base menu runs first, then the key capture, the
 * selected toggle and the mouse. Changes to a toggle meet in applySetting, which keeps widget,
 * settings byte and file in step; a key capture begins in onItemActivated and ends in a later
 * scanKeys.
 */
#include "Menus/SettingsMenu.h"

#include "Menus/MenuMouse.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/ProgramRestart.h"
#include "Menus/System.h"
#include "Menus/Widget.h"
#include "Menus/WidgetToggle.h"

#include "Saves/SaveManager.h"
#include "Application/MenuInputManager.h"
#include "Application/PlayerInputState.h"
#include "Application/UserSettings.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/Localization.h"
#include "Foundation/StringUtils.h"

#include "framework/PApplication.h"
#include "input/KeyName.h"

#include <utility>

namespace {

constexpr int32_t kQuestionYesNo = 3;
constexpr char kFullScreen[] = "fullscreentoggle";
constexpr char kAntialiasing[] = "antialiasingtoggle";
constexpr char kPushToTalk[] = "pushtotalkkey";

// Without an application every key reads as up.
bool applicationKeyDown(int32_t code)
{
    const Ruviv::PApplication* application = getApplication();
    return application != nullptr && application->isKeyDown(code);
}

// One source is shared by all settings menus, since setKeySource is static and has no menu to
// store it in.
SettingsMenu::KeySource& keySource()
{
    static SettingsMenu::KeySource source = applicationKeyDown;
    return source;
}

// The byte of the user settings a display toggle shows: the full screen toggle byte 0, the
// antialiasing toggle byte 1, each as it is stored (its layout's options name what each value gives).
uint8_t* settingOf(const std::string& tag)
{
    UserSettings& settings = UserSettingsManager::getInstance().getSettings();
    if (tag == kFullScreen) {
        return &settings.windowed;
    }
    if (tag == kAntialiasing) {
        return &settings.antialiasingOff;
    }
    return nullptr;
}

// The menus' hit test of a text: its box widened by MENU_MOUSE_HOVER_SIZE_BUFFER of its height.
bool textContains(const TextSprite& text, const Vector2& point)
{
    // The position is the middle of the text. For a text 4 wide and 2 high at x 10, a buffer of
    // 0.1 makes b 0.2, so x from 7.8 to 12.2 hits. The height sets the margin on both axes, so
    // long texts do not get a wider one.
    const Vector2 size = text.getScaledSize();
    const Vector2 at = text.getPosition();
    const float b = size.y * MENU_MOUSE_HOVER_SIZE_BUFFER;
    return point.x >= at.x - size.x / 2.0f - b && point.x <= at.x + size.x / 2.0f + b &&
           point.y >= at.y - size.y / 2.0f - b && point.y <= at.y + size.y / 2.0f + b;
}

} // namespace

SettingsMenu::SettingsMenu() : Menu("settingsmenu") {}

void SettingsMenu::setKeySource(KeySource source)
{
    keySource() = source ? std::move(source) : KeySource(applicationKeyDown);
}

void SettingsMenu::onButton(const MenuXmlAttributes& attributes)
{
    // The base call has to come first, because the new button is then looked up as the last item.
    Menu::onButton(attributes);
    if (attributes.tag == kPushToTalk && !items.empty()) {
        // The layout's label is kept before it is overwritten: keyText needs its placeholder again
        // for each newly captured key.
        keyLabel = getItemLabel(items.back());
        setItemLabel(items.back(), keyText(UserSettingsManager::getInstance().getSettings().pushToTalkKey));
    }
}

// With the label "Talk: {key}" and a key named "Space" this gives "Talk: Space"; with the label
// "Talk" it gives "Talk Space". A key without a name shows its number, so code 90 would read
// "#90".
std::wstring SettingsMenu::keyText(int32_t code) const
{
    std::wstring name;
    if (code == 0) {
        name = localize("Settings_NoKey");
    } else {
        const std::string sdlName = Platform::getKeyName(code);
        name = sdlName.empty() ? L"#" + intToWideString(code) : std::wstring(sdlName.begin(), sdlName.end());
    }
    static const std::wstring placeholder = L"{key}";
    std::wstring text = keyLabel;
    const size_t at = text.find(placeholder);
    if (at == std::wstring::npos) {
        return text + L" " + name;
    }
    return text.replace(at, placeholder.size(), name);
}

void SettingsMenu::onToggle(const MenuXmlAttributes& attributes)
{
    WidgetToggle* toggle = addToggle(attributes);
    widgets[attributes.tag] = toggle;
    if (const uint8_t* setting = settingOf(attributes.tag)) {
        toggle->setValue(*setting != 0 ? 1.0f : 0.0f);
    }
}

void SettingsMenu::clear()
{
    // Emptied first, so that the map does not point at toggles the base call has deleted.
    widgets.clear();
    Menu::clear();
}

void SettingsMenu::reload()
{
    Menu::reload();
    // A capture does not outlast a reload, as keyItem was taken from the items before it.
    waitingForKey = false;
}

Widget* SettingsMenu::getSelectedWidget() const
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= items.size()) {
        return nullptr;
    }
    const auto found = widgets.find(items[static_cast<size_t>(selectedIndex)].tag);
    return found != widgets.end() ? found->second : nullptr;
}

std::string SettingsMenu::findTag(const Widget& widget) const
{
    // The map is keyed by tag, so the way back compares addresses. With an empty result
    // applySetting still moves the widget but stores nothing.
    for (const auto& [tag, candidate] : widgets) {
        if (candidate == &widget) {
            return tag;
        }
    }
    return std::string();
}

void SettingsMenu::applySetting(Widget& widget, const std::string& tag, float value)
{
    widget.setValue(value);
    if (uint8_t* setting = settingOf(tag)) {
        *setting = value != 0.0f ? 1 : 0;
        UserSettingsManager::getInstance().save();
    }
}

void SettingsMenu::onItemActivated(MenuItem item)
{
    Menu::onItemActivated(item);
    if (item.tag == kPushToTalk) {
        waitingForKey = true;
        keyItem = item;
        setItemLabel(item, localize("Settings_PressAnyKey"));
        // Keys already held are noted here, so the key that confirmed the button is not captured
        // at once: scanKeys wants to see a key go from up to down.
        for (int32_t code = 0; code < kKeyCount; ++code) {
            keyStates[static_cast<size_t>(code)] = keySource()(code);
        }
    } else if (item.tag == kFullScreen || item.tag == kAntialiasing) {
        // A button without a toggle of its tag has nothing to flip.
        if (Widget* widget = getSelectedWidget()) {
            // Steps up from 0 and down from any other value. The value is then read back from the
            // widget, so the stored byte follows what the toggle really shows.
            widget->step(widget->getValue() == 0.0f ? 1 : -1);
            applySetting(*widget, item.tag, widget->getValue());
        }
    } else if (item.tag == "reset progress") {
        // The answer comes back to onYes with this last string as its id, so the two must match.
        System::showDialog(this, kQuestionYesNo, "Settings_ResetQuestion", "resetprogress");
    } else if (item.tag == "apply") {
        std::string error;
        (void)restartProgram(error);
    }
}

void SettingsMenu::onYes(const std::string& id)
{
    if (id == "resetprogress") {
        // Saved at once: a reload before the next save would bring the old progress back.
        SaveManager& saves = SaveManager::getInstance();
        saves.resetAll();
        saves.saveAll();
    }
}

void SettingsMenu::update(float dt)
{
    Menu::update(dt);
    const MenuInputManager& input = MenuInputManager::getInstance();
    updateSettings(input.getCurrentState(), input.getPreviousState(), readMenuMouse());
}

void SettingsMenu::scanKeys()
{
    int32_t newKey = -1;
    // Code 0 is no key: it stands for none in the user settings.
    for (int32_t code = 1; code < kKeyCount; ++code) {
        // The loop does not stop at the first new key, because every state has to be refreshed for
        // the next frame. If two keys go down in the same frame, the higher code wins.
        const bool down = keySource()(code);
        if (down && !keyStates[static_cast<size_t>(code)]) {
            newKey = code;
        }
        keyStates[static_cast<size_t>(code)] = down;
    }
    if (newKey >= 0) {
        waitingForKey = false;
        // The highest code scanned is 126, so the cast to eight bits loses nothing.
        UserSettingsManager& settings = UserSettingsManager::getInstance();
        // Code 0 (no key gives it) cannot be pressed: a capture always names a key.
        settings.getSettings().pushToTalkKey = static_cast<uint8_t>(newKey);
        settings.save();
        setItemLabel(keyItem, keyText(newKey));
    }
}

void SettingsMenu::updateSettings(const PlayerInputState& now, const PlayerInputState& before,
                                  const MenuMouse& mouse)
{
    if (waitingForKey) {
        scanKeys();
    }
    if (Widget* widget = getSelectedWidget()) {
        const float d = MENU_PAUSE_WIDGET_DEADZONE;
        int32_t step = 0;
        // Only crossing the deadzone counts. If it were 0.5, going from 0.4 to 0.7 would step
        // once, and holding 0.7 would do nothing until the stick had been back at 0.5 or less. The
        // stick is asked before the pad's buttons, so one frame gives at most one step.
        if ((now.moveX < -d && before.moveX >= -d) || (now.moveX > d && before.moveX <= d)) {
            step = now.moveX < 0.0f ? -1 : 1;
        } else if (now.dpadLeft != 0 && before.dpadLeft == 0) {
            step = -1;
        } else if (now.dpadRight != 0 && before.dpadRight == 0) {
            step = 1;
        }
        if (step != 0) {
            widget->step(step);
            applySetting(*widget, findTag(*widget), widget->getValue());
        }
    }
    // Only the frame in which the button goes down is a click; holding it would otherwise save the
    // file every frame.
    if (!mouse.down || mouse.wasDown) {
        return;
    }
    const Vector2 pointer = toMenuUnits(mouse);
    for (const auto& [tag, widget] : widgets) {
        if (widget->getKind() != kWidgetToggle) {
            continue;
        }
        // The texts lie relative to their widget, so the pointer is brought into the same frame.
        const Vector2 point = pointer - widget->getPosition();
        // The index of an option is also its value: a click on text 1 stores 1. The widened boxes
        // may overlap, and then the first text wins.
        for (int32_t i = 0; i < 2 && static_cast<size_t>(i) < widget->getTextCount(); ++i) {
            if (textContains(*widget->getText(i), point)) {
                applySetting(*widget, tag, static_cast<float>(i));
                break;
            }
        }
    }
}
