/*
 * Turns a menu into a question with up to four kinds of answer. kButtonTags ties a layout tag to
 * its bit value and its callback handler, and serves both building the buttons and answering an
 * activated one. The asking side calls resetButtons, then showButtons for each wanted bit.
 */
#include "Menus/Dialog.h"

#include "Menus/MenuSounds.h"
#include "Menus/MenuXmlAttributes.h"

#include "Application/DialogCallback.h"

#include <array>
#include <string_view>

namespace {

constexpr int32_t kSelectionSound = 1;

struct ButtonTag
{
    std::string_view tag;
    int32_t value;
    void (DialogCallback::*handler)(const std::string&);
};

// The answer buttons in the order their tags are compared.
constexpr std::array<ButtonTag, 4> kButtonTags{{
    {"yes", kDialogYes, &DialogCallback::onYes},
    {"no", kDialogNo, &DialogCallback::onNo},
    {"cancel", kDialogCancel, &DialogCallback::onCancel},
    {"ok", kDialogOk, &DialogCallback::onOk},
}};

const ButtonTag* findButtonTag(const std::string& tag)
{
    for (const ButtonTag& button : kButtonTags) {
        if (button.tag == tag) {
            return &button;
        }
    }
    return nullptr;
}

} // namespace

Dialog::Dialog(DialogCallback* callback) : Menu("dialog"), callback(callback) {}

void Dialog::onButton(const MenuXmlAttributes& attributes)
{
    if (const ButtonTag* button = findButtonTag(attributes.tag)) {
        // A second button of a tag replaces the stored record; both stay among the menu's items.
        buttons[button->value] = addButton(attributes);
    }
}

void Dialog::onText(const MenuXmlAttributes& attributes)
{
    (void)addText(attributes);
}

void Dialog::resetButtons()
{
    for (auto& [value, item] : buttons) {
        item.selectable = false;
        disableItem(item);
    }
}

void Dialog::showButtons(int32_t value)
{
    // value must be a single bit, as the map is keyed by the values in kButtonTags and not by
    // combinations of them.
    MenuItem& item = buttons[value];
    item.selectable = true;
    enableItem(item);
}

void Dialog::back()
{
    answer(&DialogCallback::onBack);
}

void Dialog::onItemActivated(MenuItem item)
{
    playMenuSound(kSelectionSound);
    selectEdgeItem(true);
    if (const ButtonTag* button = findButtonTag(item.tag)) {
        answer(button->handler);
    }
}

void Dialog::onLeft()
{
    selectNext();
}

void Dialog::onRight()
{
    selectPrevious();
}

void Dialog::answer(void (DialogCallback::*handler)(const std::string&))
{
    // Hiding comes first because the handler may ask the next question, which a later hide would
    // close. The handler gets a copy of the id for the same reason: setId during the call would
    // change a reference to the member.
    hide();
    if (callback != nullptr) {
        (callback->*handler)(std::string(id));
    }
}
