#pragma once

#include "Application/DialogCallback.h"
#include "Application/State.h"

#include <cstdint>
#include <memory>
#include <string>

class Dialog;
class MenuStack;
class Scene;

// The popup that shows the one modal question (the dialog) over the current state, in its own
// database "DialogPopup", scene and camera, and passes the answer on to the asker. While it is on top
// the states below are drawn but not updated. Made once at start-up (it reads the layout "dialog"
// then) and kept to the end. Main thread only.
class DialogPopup : public Popup, public DialogCallback
{
public:
    DialogPopup();
    ~DialogPopup() override;

    void enter() override;
    void leave() override;
    // dt in seconds.
    void update(float dt) override;
    // True from enter until the dialog has closed.
    bool isActive() const override { return shown; }
    // Sets up the next question: the buttons of type (an OR of the button bits; other bits are
    // ignored), the message, the asker (not owned, may be null; it must outlive the question) and the
    // id it is told. The last of the shown buttons in layout order is selected.
    virtual void show(int32_t type, std::wstring text, DialogCallback* callback, std::string id);

    void onYes(const std::string& id) override;
    void onNo(const std::string& id) override;
    void onCancel(const std::string& id) override;
    void onOk(const std::string& id) override;

    // The dialog menu; null only when its layout could not be registered.
    Dialog* getDialog() const;
    // The scene the dialog lives in, the top scene whenever the dialog is worked on.
    Scene* getScene() const { return scene.get(); }

private:
    // The asker's same handler, when there is an asker.
    void passOn(void (DialogCallback::*handler)(const std::string&), const std::string& id);

    std::unique_ptr<MenuStack> menuStack;
    std::unique_ptr<Scene> scene;
    bool shown = false;
    DialogCallback* client = nullptr;
};
