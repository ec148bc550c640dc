/*
 * Shows one question at a time and stands between the dialog and whoever asked. show only prepares
 * the dialog, and enter brings it on screen. An answer travels from the dialog to the matching
 * handler here and through passOn to client. Only the four button answers are forwarded, as onBack
 * is not overridden. shown falls in update, once the menu stack is empty.
 */
#include "Menus/DialogPopup.h"

#include "Menus/Dialog.h"
#include "Menus/MenuStack.h"
#include "Menus/detail/PopupLayer.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

namespace {

constexpr char kDialogName[] = "dialog";

constexpr int32_t kButtonBits[] = {kDialogYes, kDialogNo, kDialogCancel, kDialogOk};

} // namespace

DialogPopup::DialogPopup() : menuStack(std::make_unique<MenuStack>())
{
    const uint32_t database = openPopupDatabase("DialogPopup", *this);
    scene = makePopupScene(database, popupAspectRatio());
    SceneOnTop top(scene.get());
    // The dialog answers to this popup, which passes the answers on to the asker of the moment.
    menuStack->addMenu(kDialogName, new Dialog(this));
}

DialogPopup::~DialogPopup()
{
    // The dialog's objects leave the scene they were made in.
    SceneOnTop top(scene.get());
    // scene is declared after menuStack and would be destroyed before it, so the stack is deleted
    // here first.
    menuStack.reset();
}

Dialog* DialogPopup::getDialog() const
{
    return static_cast<Dialog*>(menuStack->getMenu(kDialogName));
}

void DialogPopup::show(int32_t type, std::wstring text, DialogCallback* callback, std::string id)
{
    SceneOnTop top(scene.get());
    Dialog* dialog = getDialog();
    if (dialog == nullptr) {
        return;
    }
    // The dialog is reused, so the last question's buttons must go before the new ones appear. A
    // type of 3 then shows yes (1) and no (2).
    dialog->resetButtons();
    for (int32_t bit : kButtonBits) {
        if ((type & bit) != 0) {
            dialog->showButtons(bit);
        }
    }
    client = callback;
    dialog->setText(std::move(text));
    dialog->setId(std::move(id));
    // The selection comes last, when the buttons of this question are already selectable.
    dialog->selectEdgeItem(true);
}

void DialogPopup::enter()
{
    SceneOnTop top(scene.get());
    shown = true;
    menuStack->showMenu(kDialogName);
}

void DialogPopup::update(float dt)
{
    SceneOnTop top(scene.get());
    menuStack->update(dt);
    if (menuStack->isEmpty()) {
        shown = false;
    }
}

void DialogPopup::leave()
{
    SceneOnTop top(scene.get());
    menuStack->hideCurrent();
}

void DialogPopup::onYes(const std::string& id)
{
    passOn(&DialogCallback::onYes, id);
}

void DialogPopup::onNo(const std::string& id)
{
    passOn(&DialogCallback::onNo, id);
}

void DialogPopup::onCancel(const std::string& id)
{
    passOn(&DialogCallback::onCancel, id);
}

void DialogPopup::onOk(const std::string& id)
{
    passOn(&DialogCallback::onOk, id);
}

void DialogPopup::passOn(void (DialogCallback::*handler)(const std::string&), const std::string& id)
{
    if (client != nullptr) {
        (client->*handler)(id);
    }
}
