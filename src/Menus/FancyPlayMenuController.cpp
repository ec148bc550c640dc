/*
 * Runs one player's column of profiles: polls the player's device, moves a selection through the
 * lines and confirms it. An update with a device first follows its connection, which attaches or
 * detaches the lines, then compares two alternating input records, so an action comes from a
 * change between frames and not from a held button. Profiles and lines are filled together and
 * share one index, which ties selection, colour and shown line to each other. A question about
 * foreign save data leaves the choice open until onYes finishes it with the selection remembered
 * at the asking.
 */
#include "Menus/FancyPlayMenuController.h"

#include "Menus/MenuSounds.h"
#include "Menus/System.h"

#include "Client/Client.h"
#include "Client/TTFText.h"
#include "Application/GamepadManager.h"
#include "Application/InputDevice.h"
#include "Application/Joystick.h"

#include "Presentation/Scene.h"

#include "Foundation/Constants.h"
#include "Foundation/PlayerProfile.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/StringUtils.h"

#include "render/PShaderGroupPass.h"
#include "scene/PRootNode.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace {

constexpr int32_t kMoveSound = 0;
constexpr int32_t kSelectionSound = 1;
constexpr int32_t kQuestionYesNo = kDialogYes | kDialogNo;
// Goes out with the question; onYes ignores an answer that carries another id.
constexpr char kProfileQuestion[] = "profile_select";
// The player bubbles write 1 into the stencil where they stand: the lines show only there.
constexpr uint32_t kBubbleStencil = 1;

// True only on the frame a button goes down: 0 then 1 gives true, 1 then 1 gives false.
bool pressed(uint8_t now, uint8_t before)
{
    return now != 0 && before == 0;
}

void setLineStencil(TTFText& line, bool test)
{
    Ruviv::PShaderGroupPass* pass = line.getFirstPass();
    if (pass == nullptr) {
        return;
    }
    // With the test on, a pixel passes only where the stencil equals kBubbleStencil; with it off,
    // the compare lets everything through.
    Ruviv::PStencilSet stencil;
    stencil.function = test ? Ruviv::kCompareEqual : Ruviv::kCompareAlways;
    stencil.reference = test ? kBubbleStencil : 0xFFFFFFFFu;
    pass->setStencilState(test, stencil);
}

} // namespace

FancyPlayMenuController::FancyPlayMenuController(std::shared_ptr<InputDevice> device,
                                                 std::vector<PlayerProfile*> profileList,
                                                 const MenuXmlAttributes& nameAttributes)
    : device(std::move(device)), nameAttributes(nameAttributes)
{
    for (PlayerProfile* profile : profileList) {
        addProfileLine(profile);
    }
    // The lines start detached; the first update that finds a usable device attaches the selected
    // one.
    deactivate();
    skipInput = true;
}

FancyPlayMenuController::~FancyPlayMenuController()
{
    // The lines share their shader group with every other text of the layer: the test goes off again.
    if (!lines.empty()) {
        setLineStencil(*lines.front(), false);
    }
}

void FancyPlayMenuController::addProfileLine(PlayerProfile* profile)
{
    profiles.push_back(profile);
    const auto i = static_cast<float>(profiles.size() - 1);
    listPosition = nameAttributes.position;
    // Row i starts i full rows below the list's position: with a height of 3 and a leading of 1,
    // row 2 stands 8 lower.
    const float y = listPosition.y + i * (nameAttributes.itemheight + nameAttributes.leading);
    lineStep = nameAttributes.itemheight;
    // A null profile still gets a line, with an empty name, so that both lists keep the same
    // indices.
    const std::wstring name = profile != nullptr ? profile->displayName : std::wstring();
    auto line = std::make_unique<TTFText>(MENU_DEFAULTS_FONT, name, Vector2(listPosition.x, y),
                                          nameAttributes.itemheight, Vectormath::Aos::Vector3(0.0f));
    setLineStencil(*line, true);
    // The new line is not in the list yet, so the list's size is the index it is about to get.
    const bool isSelected = static_cast<int32_t>(lines.size()) == selected;
    line->setColor(
        hexToColor(isSelected ? MENU_PROFILE_SELECT_TEXT_COLOR_SELECTED : MENU_PROFILE_SELECT_TEXT_COLOR));
    lines.push_back(std::move(line));
    if (Scene* scene = Client::getInstance().getTopScene()) {
        parentNode = scene->getRootNode(-1);
    }
}

static_assert(std::is_trivially_destructible_v<PlayerInputState>, "a record is made again in its place");

void FancyPlayMenuController::update(float)
{
    // Cleared before any early return, so a swap press is reported for one update only, even if
    // the device then goes away.
    swapPressed = false;
    if (device == nullptr) {
        return;
    }
    checkDevice();
    hasRun = true;
    if (!active) {
        return;
    }
    // The record is made in its place by the poll: a copy would read back at once, in wider pieces,
    // the bytes the poll has just written one field at a time, and wait for them to reach memory.
    currentInput ^= 1;
    new (&inputs[currentInput]) PlayerInputState(device->poll());
    // The skipped poll still fills its record. A button held over from before is therefore already
    // down in the older record next frame and does not count as a new press.
    if (skipInput) {
        skipInput = false;
        return;
    }
    readInput();
}

void FancyPlayMenuController::readInput()
{
    const PlayerInputState& now = inputs[currentInput];
    const PlayerInputState& before = inputs[currentInput ^ 1];
    // With no profile to choose, accept has nothing to confirm.
    PlayerProfile* profile = getSelectedProfile();
    if (pressed(now.confirm, before.confirm) && profile != nullptr) {
        if (profile != ProfileManager::getInstance().getLocalProfile() &&
            profile->type == PlayerProfileType::ConsoleAccount && profile->foreignSave) {
            askedSelection = selected;
            System::showDialog(this, kQuestionYesNo, "Not Own Save Data 2", kProfileQuestion);
            return;
        }
        confirm();
    }
    // Covers a confirm made just above as well: from that frame on neither the selection nor the
    // swap button reacts.
    if (confirmed) {
        return;
    }
    // The stick moves the selection once each time it leaves zero: 0 to 0.4 is a step, 0.4 to 0.9
    // is not, and it must come back to 0 or below before the next step down.
    if ((now.moveY > 0.0f && before.moveY <= 0.0f) || pressed(now.dpadDown, before.dpadDown)) {
        moveSelection(1);
    }
    if ((now.moveY < 0.0f && before.moveY >= 0.0f) || pressed(now.dpadUp, before.dpadUp)) {
        moveSelection(-1);
    }
    if (pressed(now.select, before.select)) {
        swapPressed = true;
    }
}

void FancyPlayMenuController::setDevice(std::shared_ptr<InputDevice> newDevice)
{
    device = std::move(newDevice);
    if (device != nullptr) {
        confirm();
    } else {
        unconfirm();
    }
}

PlayerProfile* FancyPlayMenuController::getSelectedProfile() const
{
    // The index stays 0 in an empty list, so the range test is what turns "no profiles" into null.
    if (selected < 0 || static_cast<size_t>(selected) >= profiles.size()) {
        return nullptr;
    }
    return profiles[static_cast<size_t>(selected)];
}

void FancyPlayMenuController::onYes(const std::string& id)
{
    if (id != kProfileQuestion || askedSelection < 0 ||
        static_cast<size_t>(askedSelection) >= profiles.size()) {
        return;
    }
    // The selection may have moved while the question was open, so it goes back to the one asked
    // about before confirm hides every other line. Clearing askedSelection makes a second answer
    // do nothing.
    selected = askedSelection;
    askedSelection = -1;
    layoutLines();
    confirm();
}

bool FancyPlayMenuController::isLineShown(size_t index) const
{
    if (index >= lines.size()) {
        return false;
    }
    const Ruviv::PNode* node = lines[index]->getTextNode();
    return node != nullptr && node->getParent() != nullptr;
}

void FancyPlayMenuController::moveSelection(int32_t step)
{
    if (profiles.empty()) {
        return;
    }
    const int32_t old = selected;
    // The list does not wrap: a step up from the first profile or down from the last stays put and
    // makes no sound.
    selected = std::clamp(selected + step, 0, static_cast<int32_t>(profiles.size()) - 1);
    if (selected != old) {
        playMenuSound(kMoveSound);
    }
    layoutLines();
}

void FancyPlayMenuController::layoutLines()
{
    const Vectormath::Aos::Vector3 plain = hexToColor(MENU_PROFILE_SELECT_TEXT_COLOR);
    if (lines.size() >= 2) {
        const float top = listPosition.y - static_cast<float>(selected) * lineStep;
        for (size_t i = 0; i < lines.size(); ++i) {
            lines[i]->setPosition(Vector2(listPosition.x, top + static_cast<float>(i) * lineStep));
            lines[i]->setColor(plain);
        }
    }
    if (selected >= 0 && static_cast<size_t>(selected) < lines.size()) {
        // Comes after the loop, which has just given all lines the plain colour.
        lines[static_cast<size_t>(selected)]->setColor(hexToColor(MENU_PROFILE_SELECT_TEXT_COLOR_SELECTED));
    }
}

void FancyPlayMenuController::confirm()
{
    confirmed = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<int32_t>(i) != selected) {
            hideLine(i);
        }
    }
    playMenuSound(kSelectionSound);
}

void FancyPlayMenuController::unconfirm()
{
    confirmed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<int32_t>(i) != selected) {
            showLine(i);
        }
    }
    // An unconfirm before the first update with a device stays silent.
    if (hasRun) {
        playMenuSound(kSelectionSound);
    }
}

void FancyPlayMenuController::activate()
{
    active = true;
    // Attaches the selected line alone; the others come back through unconfirm.
    if (selected >= 0 && static_cast<size_t>(selected) < lines.size()) {
        showLine(static_cast<size_t>(selected));
    }
}

void FancyPlayMenuController::deactivate()
{
    active = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        hideLine(i);
    }
}

void FancyPlayMenuController::checkDevice()
{
    if (device->getKind() == InputDevice::JoystickKind) {
        // A device that calls itself a joystick but is not a Joystick counts as unconnected.
        const auto* pad = dynamic_cast<const Joystick*>(device.get());
        const bool connected =
            pad != nullptr && GamepadManager::getInstance().isPadConnected(pad->getPadIndex());
        // The order matters: unconfirm attaches the unselected lines again, and deactivate then
        // hides them all. The other way round they would stay on screen without a pad.
        if (active && !connected) {
            unconfirm();
            deactivate();
        }
        if (!active && connected) {
            activate();
        }
    } else if (!active) {
        activate();
    }
}

void FancyPlayMenuController::showLine(size_t index)
{
    Ruviv::PNode* node = lines[index]->getTextNode();
    // A line already in place is left alone; one that hangs under another node is detached first
    // and then moved over.
    if (node == nullptr || parentNode == nullptr || node->getParent() == parentNode) {
        return;
    }
    (void)node->detach();
    (void)parentNode->addChild(node);
}

void FancyPlayMenuController::hideLine(size_t index)
{
    if (Ruviv::PNode* node = lines[index]->getTextNode()) {
        (void)node->detach();
    }
}
