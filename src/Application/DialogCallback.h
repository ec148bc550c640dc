#pragma once

#include <string>

// The asker's side of a question in the dialog popup: the popup calls the handler of the button
// chosen, or onBack when the dialog is left with the back command, passing the id the asker gave
// the dialog. The defaults do nothing. The asker must outlive its open question. Main thread only.
class DialogCallback
{
public:
    virtual ~DialogCallback() = default;
    virtual void onYes(const std::string& id) { (void)id; }
    virtual void onNo(const std::string& id) { (void)id; }
    virtual void onCancel(const std::string& id) { (void)id; }
    virtual void onOk(const std::string& id) { (void)id; }
    virtual void onBack(const std::string& id) { (void)id; }
};

// Button bits of a dialog type.
constexpr int kDialogYes = 1;
constexpr int kDialogNo = 2;
constexpr int kDialogCancel = 4;
constexpr int kDialogOk = 8;
