/*
 * Runs the pause menu: the layout callbacks collect its items, texts and widgets, and update feeds
 * mouse and pad input to the widgets. A widget and the button that selects it share one name, and
 * the widgets map joins the two. New values pass through applyToggle and applySlider to the input,
 * voice chat and sound managers. Restarting and quitting first ask a question, and the answer
 * comes back in onYes. show makes the player names and sets the pause palette, and hide takes both
 * back.
 */
#include "Menus/FancyPauseMenu.h"
#include "Menus/detail/PopupLayer.h"

#include "Menus/MenuMouse.h"
#include "Menus/MenuSounds.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/System.h"
#include "Menus/Widget.h"
#include "Menus/WidgetSlider.h"
#include "Menus/WidgetToggle.h"

#include "Client/Client.h"
#include "Client/PaletteManager.h"
#include "Client/TTFText.h"
#include "Levels/Level.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/NetworkManager.h"
#include "Networking/VoiceChatManager.h"
#include "Application/EventModeHelper.h"
#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/MenuInputManager.h"
#include "Application/PlayerInputState.h"
#include "Application/ServerServices.h"
#include "Application/SoundManager.h"
#include "Application/StateManager.h"

#include "Presentation/LevelServices.h"
#include "Presentation/SceneStack.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/Localization.h"
#include "Foundation/PlayerProfile.h"
#include "Foundation/ProfileManager.h"

#include <cmath>

namespace {

constexpr int32_t kMarkerDotBefore = 1;
constexpr int32_t kConfirmSound = 1;
// The OR of the dialog's button bits for yes (1) and no (2).
constexpr int32_t kQuestionYesNo = 3;
constexpr int32_t kLocalPlay = 0;
constexpr int32_t kWaitingForSecondPlayer = 4;
constexpr int32_t kSfxVolume = 0;
constexpr int32_t kMusicVolume = 1;
constexpr int32_t kLeftAligned = 0;
constexpr int32_t kCentred = 1;
constexpr int32_t kRightAligned = 2;
constexpr char kPausePalette[] = "pausemenu";

InGameState* gameState()
{
    return StateManager::getInstance().getInGameState();
}

VoiceChatManager* voiceChat()
{
    return System::getInstance().getVoiceChatManager();
}

bool isMuted(const VoiceChatManager& manager)
{
    // The menu keeps no mute flag of its own: voice chat counts as muted whenever the manager is
    // not recording.
    return !manager.isRecording();
}

int32_t startKind()
{
    const InGameState* game = gameState();
    // Without a game the developer start is reported, so show can compare the kind without a null
    // test.
    return game != nullptr ? game->getStartKind() : kStartDeveloper;
}

std::wstring profileName(int32_t slot)
{
    // A slot may hold no profile: its name shows empty.
    const PlayerProfile* profile = ProfileManager::getInstance().getPlayerProfile(slot);
    return profile != nullptr ? profile->displayName : std::wstring();
}

// The menus' hit test of a text: its box widened by MENU_MOUSE_HOVER_SIZE_BUFFER of its height.
bool textContains(TextSprite* text, const Vector2& point)
{
    const Vector2 size = text->getScaledSize();
    const Vector2 at = text->getPosition();
    // The position is the text's centre, and the margin comes from the height on all four sides.
    // With a width of 0.4, a height of 0.1 and a buffer of 0.5, b is 0.05 and the box reaches 0.25
    // to the left and right of the centre.
    const float b = size.y * MENU_MOUSE_HOVER_SIZE_BUFFER;
    return point.x >= at.x - size.x / 2.0f - b && point.x <= at.x + size.x / 2.0f + b &&
           point.y >= at.y - size.y / 2.0f - b && point.y <= at.y + size.y / 2.0f + b;
}

} // namespace

// scene is the one the menu's objects live in. It is kept for onYes, and the destructor does not
// delete it.
FancyPauseMenu::FancyPauseMenu(Scene* scene) : Menu("fancypausemenu"), scene(scene)
{
    setHandlesLobbyInvitations(true);
    setSelectionMarkerStyle(kMarkerDotBefore);
}

FancyPauseMenu::~FancyPauseMenu()
{
    // The menu may be destroyed while it is shown, when the texts still exist. After a hide the
    // pointers are null and this does nothing.
    deleteTrueTypeTexts();
}

void FancyPauseMenu::onButton(const MenuXmlAttributes& attributes)
{
    // The items needed later are remembered, because show turns them on or off according to the
    // state of the game.
    const MenuItem item = addButton(attributes);
    if (item.tag == "restartlimbo") {
        restartItem = item;
    } else if (item.tag == "exitmainmenu") {
        exitItem = item;
    } else if (item.tag == "voicechattoggle") {
        voiceChatItem = item;
    }
}

void FancyPauseMenu::onText(const MenuXmlAttributes& attributes)
{
    TextSprite* text = addText(attributes);
    // A text inside a toggle or slider belongs to that widget and must not be taken for a name or
    // label placeholder, whatever its name.
    if (insideToggle || insideSlider) {
        return;
    }
    if (attributes.name == "pimname") {
        pimName = text;
    } else if (attributes.name == "pimlabel") {
        pimLabel = text;
    } else if (attributes.name == "loxname") {
        loxName = text;
    } else if (attributes.name == "loxlabel") {
        loxLabel = text;
    }
}

void FancyPauseMenu::onToggle(const MenuXmlAttributes& attributes)
{
    WidgetToggle* toggle = addToggle(attributes);
    // The name must equal the tag of the button that selects the widget, since getSelectedWidget
    // and onSelectionChanged look widgets up by item tag.
    widgets[attributes.name] = toggle;
    if (attributes.name == "rumbletoggle") {
        // The pads' vibration switch, which the input manager keeps, shows off only inside a game.
        const bool off = gameState() != nullptr && !InputManager::getInstance().isRumbleEnabled();
        toggle->setValue(off ? 0.0f : 1.0f);
    } else if (attributes.name == "voicechattoggle") {
        if (const VoiceChatManager* manager = voiceChat()) {
            toggle->setValue(isMuted(*manager) ? 0.0f : 1.0f);
        }
        voiceChatToggle = toggle;
    }
}

void FancyPauseMenu::onSlider(const MenuXmlAttributes& attributes)
{
    WidgetSlider* slider = addSlider(attributes);
    widgets[attributes.name] = slider;
    if (attributes.name == "musicvolume") {
        slider->setSoundEnabled(false);
    }
}

void FancyPauseMenu::clear()
{
    // The pointers to the layout's elements are dropped before the base class clears the menu, so
    // none is left to follow afterwards. The TrueType texts are not layout elements and stay until
    // hide or the destructor.
    widgets.clear();
    draggedSlider = nullptr;
    voiceChatToggle = nullptr;
    pimName = pimLabel = loxName = loxLabel = nullptr;
    Menu::clear();
}

void FancyPauseMenu::show()
{
    Menu::show();
    // pimNameText stands for all four texts, which are made and deleted together. It is null on
    // the first show and after a hide.
    if (pimNameText == nullptr) {
        makeTrueTypeTexts();
    }
    // Still null when the layout lacks a placeholder; the menu then opens without names.
    if (pimNameText != nullptr) {
        pimNameText->setText(profileName(0));
        loxNameText->setText(profileName(1));
    }
    if (startKind() == kStartPlayground) {
        disableItem(restartItem);
    } else {
        enableItem(restartItem);
    }
    if (EventModeHelper::getInstance().isEventModeOn()) {
        disableItem(exitItem);
    } else {
        enableItem(exitItem);
    }
    // The button and its toggle are separate elements, so both are switched together.
    if (isVoiceChatAvailable()) {
        enableItem(voiceChatItem);
        if (voiceChatToggle != nullptr) {
            attachWidget(voiceChatToggle);
        }
    } else {
        disableItem(voiceChatItem);
        if (voiceChatToggle != nullptr) {
            detachWidget(voiceChatToggle);
        }
    }
}

void FancyPauseMenu::makeTrueTypeTexts()
{
    // Each placeholder lends its height, position and colour to a TrueType text and is then
    // emptied. If one is missing, the function returns before making any text or touching the
    // palettes.
    TextSprite* placeholders[] = {pimName, loxName, pimLabel, loxLabel};
    for (TextSprite* placeholder : placeholders) {
        if (placeholder == nullptr) {
            // A layout without the four placeholders has nowhere to show the names.
            return;
        }
    }
    // A placeholder with a character has the height the TrueType text takes.
    for (TextSprite* placeholder : placeholders) {
        placeholder->setText(std::wstring(L"X"));
    }
    const Vectormath::Aos::Vector3 black(0.0f, 0.0f, 0.0f);
    pimNameText = new TTFText(MENU_DEFAULTS_FONT, L"pimname", Vector2(0.0f, 0.0f), pimName->getScaledSize().y, black);
    loxNameText = new TTFText(MENU_DEFAULTS_FONT, L"loxname", Vector2(0.0f, 0.0f), loxName->getScaledSize().y, black);
    // A name grows to the right from its anchor, while a label grows to the left from its own.
    pimNameText->setAlignment(kLeftAligned, kCentred);
    loxNameText->setAlignment(kLeftAligned, kCentred);
    pimLabelText = new TTFText(MENU_DEFAULTS_FONT, localize("pim"), pimLabel->getPosition(),
                               pimLabel->getScaledSize().y, pimLabel->getColor().getXYZ());
    loxLabelText = new TTFText(MENU_DEFAULTS_FONT, localize("lox"), loxLabel->getPosition(),
                               loxLabel->getScaledSize().y, loxLabel->getColor().getXYZ());
    pimLabelText->setAlignment(kRightAligned, kCentred);
    loxLabelText->setAlignment(kRightAligned, kCentred);
    if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
        // A level without colour shifts keeps whatever palette is set, so the level's own go back
        // when the menu hides.
        if (!palettesBelow) {
            // Saved only while nothing is held. A second call before hide would otherwise store
            // the pause palette as the level's own.
            palettesBelow = palettes->getPalettes();
        }
        palettes->setPalette(kPausePalette);
    }
    pimNameText->setPosition(pimName->getPosition());
    loxNameText->setPosition(loxName->getPosition());
    pimNameText->setColor(pimName->getColor());
    loxNameText->setColor(loxName->getColor());
    // Empty placeholders keep their place but no longer draw under the new texts. This must follow
    // the measuring above, which needs a character in them.
    for (TextSprite* placeholder : placeholders) {
        placeholder->setText(std::wstring());
    }
}

void FancyPauseMenu::deleteTrueTypeTexts()
{
    // Looping over the addresses of the pointers lets each be nulled, which tells show to make the
    // texts again.
    for (TTFText** text : {&pimNameText, &loxNameText, &pimLabelText, &loxLabelText}) {
        delete *text;
        *text = nullptr;
    }
}

void FancyPauseMenu::hide()
{
    Menu::hide();
    if (palettesBelow) {
        if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
            palettes->setPalettes(palettesBelow->first, palettesBelow->second, palettesBelow->transition);
        }
        // Cleared even when there is no palette manager, so the next showing saves the palettes of
        // its own time.
        palettesBelow.reset();
    }
    InputManager::getInstance().releaseControl();
    deleteTrueTypeTexts();
    // A drag cut off by closing the menu must not carry on at the next showing.
    draggedSlider = nullptr;
}

void FancyPauseMenu::back()
{
    hide();
    // Resets the selection, so the next showing does not start at the entry used last.
    selectEdgeItem(false);
}

void FancyPauseMenu::onItemActivated(MenuItem item)
{
    playMenuSound(kConfirmSound);
    if (item.tag == "backtogame") {
        back();
    } else if (item.tag == "rumbletoggle" || item.tag == "voicechattoggle") {
        if (Widget* toggle = getSelectedWidget()) {
            // Activating flips the value: anything above 0 becomes 0, and 0 becomes 1.
            applyToggle(*toggle, item.tag, toggle->getValue() > 0.0f ? 0.0f : 1.0f);
        }
    } else if (item.tag == "restartlimbo") {
        // Nothing restarts yet. The last argument is the id that onYes receives and compares.
        System::showDialog(this, kQuestionYesNo, "Pause_RestartWarning", "restartlimbo");
    } else if (item.tag == "exitmainmenu") {
        System::showDialog(this, kQuestionYesNo, "Pause_QuitWarning", "exitmainmenu");
    }
}

void FancyPauseMenu::onYes(const std::string& id)
{
    // The answer comes while the dialog's scene is on top; the menu's objects live in its own.
    Client& client = Client::getInstance();
    // The dialog's scene is swapped for the menu's own and put back at the end. An early return
    // between the two swaps would leave the wrong scene on top for the caller.
    Scene* asked = client.getTopScene();
    client.popScene();
    client.pushScene(scene);
    selectEdgeItem(false);
    if (id == "restartlimbo") {
        hide();
        getServerServices().queueMessage(new BackToLimboMessage());
    } else if (id == "exitmainmenu") {
        hide();
        (void)StateManager::getInstance().changeState(kMenuStateId);
        NetworkManager::getInstance().disconnect();
    }
    client.popScene();
    client.pushScene(asked);
}

void FancyPauseMenu::onSelectionChanged(MenuItem item)
{
    // Stays null for an item without a widget, such as the way back to the game, and the loop then
    // unhighlights every widget.
    Widget* selected = nullptr;
    const auto found = widgets.find(item.tag);
    if (found != widgets.end()) {
        selected = found->second;
    }
    for (const auto& [name, widget] : widgets) {
        if (widget == selected) {
            widget->highlight();
        } else {
            widget->unhighlight();
        }
    }
}

Widget* FancyPauseMenu::getSelectedWidget() const
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= items.size()) {
        return nullptr;
    }
    const auto found = widgets.find(items[static_cast<size_t>(selectedIndex)].tag);
    return found != widgets.end() ? found->second : nullptr;
}

bool FancyPauseMenu::isVoiceChatAvailable()
{
    const NetworkManager& network = NetworkManager::getInstance();
    // A local game counts as online while it waits for its second player: mode 0 with state 4
    // passes, mode 0 with another state does not.
    const bool online = network.getMode() != kLocalPlay || network.getState() == kWaitingForSecondPlayer;
    return online && voiceChat() != nullptr;
}

void FancyPauseMenu::update(float dt)
{
    // The base class goes first, so the widgets below see the selection as this frame's navigation
    // left it.
    Menu::update(dt);
    const MenuInputManager& input = MenuInputManager::getInstance();
    updateWidgets(input.getCurrentState(), input.getPreviousState(), readMenuMouse(), dt);
    // The level's music follows on while the game below is frozen.
    if (Level* level = getLevelServices().getLevel()) {
        level->updateMusic(dt);
    }
}

void FancyPauseMenu::updateWidgets(const PlayerInputState& now, const PlayerInputState& before,
                                   const MenuMouse& mouse, float dt)
{
    // A copy: a layout read again while the widgets are worked must not pull the map away.
    const std::map<std::string, Widget*> current = widgets;
    // Read once before the loop: when a drag selects another item, pad input follows it from the
    // next frame on. The mouse reaches every widget, the pad only the selected one.
    Widget* selected = getSelectedWidget();
    for (const auto& [name, widget] : current) {
        const bool slider = widget->getKind() == kWidgetSlider;
        if (slider) {
            handleSliderMouse(*widget, mouse);
        } else {
            handleToggleMouse(*widget, mouse);
        }
        if (widget == selected) {
            if (slider) {
                handleSliderInput(*widget, now);
            } else {
                handleToggleInput(*widget, now, before);
            }
        }
        // Comes after the input, so the widget advances with the value just set.
        widget->update(dt);
    }
}

void FancyPauseMenu::handleSliderInput(Widget& slider, const PlayerInputState& now)
{
    int32_t direction = 0;
    // Only the current state is read, so a held direction calls step on each update. The stick
    // wins over the direction pad when both are pressed.
    if (std::fabs(now.moveX) > MENU_PAUSE_WIDGET_DEADZONE) {
        direction = now.moveX < 0.0f ? -1 : 1;
    } else if (now.dpadLeft != 0) {
        direction = -1;
    } else if (now.dpadRight != 0) {
        direction = 1;
    }
    if (direction != 0) {
        slider.step(direction);
        applySlider(slider);
    }
}

void FancyPauseMenu::handleToggleInput(Widget& toggle, const PlayerInputState& now,
                                       const PlayerInputState& before)
{
    const float d = MENU_PAUSE_WIDGET_DEADZONE;
    int32_t direction = 0;
    // Only crossing the dead zone counts, so a held stick moves the toggle once. With a dead zone
    // of 0.5, going from 0.3 to 0.7 gives 1, and going on from 0.7 to 0.8 gives 0.
    if (now.moveX < -d && before.moveX >= -d) {
        direction = -1;
    } else if (now.moveX > d && before.moveX <= d) {
        direction = 1;
    } else if (now.dpadLeft != 0 && before.dpadLeft == 0) {
        direction = -1;
    } else if (now.dpadRight != 0 && before.dpadRight == 0) {
        direction = 1;
    }
    if (direction == 0) {
        return;
    }
    const float old = toggle.getValue();
    // The maximum itself is not a valid value. With a minimum of 0 and a maximum of 2, a push to
    // the right at 1 asks for 2, is held at 1 and makes no sound.
    const float upper = toggle.getMaxValue() - 1.0f;
    const float value = std::fmax(toggle.getMinValue(), std::fmin(old + static_cast<float>(direction), upper));
    if (value != old) {
        playMenuSound(kConfirmSound);
    }
    applyToggle(toggle, findWidgetName(toggle), value);
    applySlider(toggle);
}

void FancyPauseMenu::handleSliderMouse(Widget& slider, const MenuMouse& mouse)
{
    float delta = 0.0f;
    // While one slider is dragged the others ignore the mouse, even when the pointer crosses them.
    if (mouse.down && (draggedSlider == nullptr || draggedSlider == &slider)) {
        const Vector2 m = toMenuUnits(mouse);
        const Vector2& p = slider.getPosition();
        const float w = slider.getWidth();
        const float h = slider.getHeight();
        const float margin = h * MENU_MOUSE_HOVER_SIZE_BUFFER;
        const float lx = m.x - (p.x - w / 2.0f);
        // Measured from the upper edge of the box widened by the margin, which is why the test
        // below allows two margins on top of the height. The width gets no margin.
        const float ly = m.y - (p.y - h / 2.0f - margin);
        const bool onSlider = lx >= 0.0f && lx <= w && ly >= 0.0f && ly < h + 2.0f * margin;
        // A drag has to begin on the slider but may then leave it. The width test keeps the
        // division below from dividing by zero.
        if ((onSlider || draggedSlider == &slider) && w > 0.0f) {
            const float target =
                slider.getMinValue() + (slider.getMaxValue() - slider.getMinValue()) * (lx / w);
            // Whole steps only, cut towards zero. For a range of 0 to 100 and a width of 0.5, lx =
            // 0.25 gives a target of 50; from a value of 42.5 the difference of 7.5 becomes 7
            // steps.
            delta = std::trunc(target - slider.getValue());
            if (draggedSlider == nullptr) {
                draggedSlider = &slider;
                // The menu's selection moves to the grabbed slider, so highlight and pad input
                // follow the mouse.
                selectItemByTag(findWidgetName(slider));
            }
        }
    }
    if (!mouse.down && draggedSlider == &slider) {
        draggedSlider = nullptr;
    }
    if (delta != 0.0f) {
        slider.step(static_cast<int32_t>(delta));
        applySlider(slider);
    }
}

void FancyPauseMenu::handleToggleMouse(Widget& toggle, const MenuMouse& mouse)
{
    // Only the frame of the press counts; holding the button does not set the toggle again.
    if (!mouse.down || mouse.wasDown) {
        return;
    }
    // The toggle's texts are placed relative to the toggle, so the pointer is brought into the
    // same frame.
    const Vector2 point = toMenuUnits(mouse) - toggle.getPosition();
    for (int32_t i = 0; i < 2 && static_cast<size_t>(i) < toggle.getTextCount(); ++i) {
        if (textContains(toggle.getText(i), point)) {
            // The index of the text is the value: a click on text 0 switches off and on text 1
            // switches on, whatever the toggle showed before. The first text hit wins.
            applyToggle(toggle, findWidgetName(toggle), static_cast<float>(i));
            return;
        }
    }
}

void FancyPauseMenu::applyToggle(Widget& toggle, const std::string& widgetName, float value)
{
    if (widgetName == "rumbletoggle") {
        toggle.setValue(value);
        // The switch is written only inside a game, matching onToggle, which reads it only there.
        if (gameState() != nullptr) {
            InputManager::getInstance().setRumbleEnabled(value != 0.0f);
        }
    } else if (widgetName == "voicechattoggle") {
        VoiceChatManager* manager = voiceChat();
        if (manager == nullptr) {
            // Without a manager the toggle keeps its value, so it does not show a change that
            // never took place.
            return;
        }
        toggle.setValue(value);
        // Recording starts only when it is not already running, while a value of 0 asks for a stop
        // in either case.
        if (isMuted(*manager) && value > 0.0f) {
            manager->startRecording();
        } else if (value == 0.0f) {
            manager->stopRecording();
        }
    }
}

void FancyPauseMenu::applySlider(const Widget& widget)
{
    SoundManager* sound = getSoundManager();
    if (sound == nullptr) {
        return;
    }
    // The widget's name chooses the volume channel. Widgets of other names pass through without
    // effect.
    const std::string name = findWidgetName(widget);
    if (name == "musicvolume") {
        sound->setVolume(widget.getValue(), kMusicVolume);
    } else if (name == "soundvolume") {
        sound->setVolume(widget.getValue(), kSfxVolume);
    }
}

std::string FancyPauseMenu::findWidgetName(const Widget& widget) const
{
    // The map is keyed by name, so finding a widget means comparing addresses one by one. A widget
    // that is not in the map gives an empty name, on which applyToggle and applySlider do nothing.
    for (const auto& [name, candidate] : widgets) {
        if (candidate == &widget) {
            return name;
        }
    }
    return std::string();
}
