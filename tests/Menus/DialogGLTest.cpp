/*
 * Drives a dialog popup over a counting game state, from the question asked through System to the
 * answer its asker hears. Asking only takes effect in the next StateManager update, so the
 * fixture's helpers pair each question or input with one update. Tests then read the dialog as a
 * short string of shown buttons and selection, and read answers from a recording asker. Clicks
 * skip the input helper and reach the dialog through the StateManager update itself.
 */
#include "Menus/Dialog.h"
#include "Menus/DialogPopup.h"
#include "Menus/MainMenu.h"
#include "Menus/System.h"

#include "Application/DialogCallback.h"
#include "Application/StateManager.h"

#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/TextSprite.h"

#include "scene/PNode.h"
#include "render/PRenderNode.h"

#include "MenuGLFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MenusTest::menuInput;

// Keeps each answer as one string, so a test can compare kind, question id, order and count in a
// single check. Given a dialog, it also notes whether that dialog was already inactive at the
// call. Without one, " hidden" is never added.
class RecordingAsker final : public DialogCallback
{
public:
    explicit RecordingAsker(const Dialog* dialog = nullptr) : dialog(dialog) {}
    void onYes(const std::string& id) override { record("yes", id); }
    void onNo(const std::string& id) override { record("no", id); }
    void onCancel(const std::string& id) override { record("cancel", id); }
    void onOk(const std::string& id) override { record("ok", id); }
    void onBack(const std::string& id) override { record("back", id); }

    std::vector<std::string> calls;

private:
    void record(const char* answer, const std::string& id)
    {
        // Whether the dialog had hidden by the time the asker heard the answer.
        const bool hidden = dialog != nullptr && !const_cast<Dialog*>(dialog)->isActive();
        // Confirming "yes" on the question "resetprogress" gives "yes resetprogress hidden" when
        // the dialog closed first, and "yes resetprogress" when it was still active or no dialog
        // was given.
        calls.push_back(std::string(answer) + " " + id + (hidden ? " hidden" : ""));
    }
    const Dialog* dialog;
};

// A state that counts its updates.
class CountingState final : public State
{
public:
    void update(float) override { ++updates; }
    int updates = 0;
};

// An item counts as shown when at least one of its text's render nodes has a parent. Nodes without
// a render node are skipped, and a text with no nodes counts as hidden.
bool isShown(const MenuItem& item)
{
    for (const SceneGeometryNode* node : item.text->getNodes()) {
        if (node->renderNode != nullptr && node->renderNode->getParent() != nullptr) {
            return true;
        }
    }
    return false;
}

// The tags of the shown buttons, in layout order, then "| " and the selected tag.
std::string describe(const Dialog& dialog)
{
    // Items that are shown but not selectable, such as a plain text, are left out. The selected
    // tag is added even if its button is hidden, so a selection on a hidden button shows up as a
    // mismatch. The index is used unchecked, so the dialog must have a selection. Type 3 reads
    // "yes no | no" right after asking.
    std::string shown;
    for (const MenuItem& item : dialog.getItems()) {
        if (isShown(item) && item.selectable) {
            shown += item.tag + " ";
        }
    }
    const int32_t selected = dialog.getSelectedIndex();
    return shown + "| " + dialog.getItems()[static_cast<size_t>(selected)].tag;
}

// Registers its own popup and game state with the shared StateManager for one test. Both are
// members of the fixture, so TearDown has to take them out of the manager before they are
// destroyed.
class DialogGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        StateManager::getInstance().registerState(kDialogPopupId, &popup);
        StateManager::getInstance().registerState(kGameStateId, &below);
        enterState(kGameStateId);
        // Entering the state may already have run updates, so counting starts from zero here.
        below.updates = 0;
    }
    void TearDown() override
    {
        StateManager& states = StateManager::getInstance();
        // The popup goes once its dialog has closed.
        if (states.isPopupShown(&popup)) {
            // A test may end with its question still open. back() closes the dialog directly, and
            // the update after it lets the popup leave the stack, which must happen before the
            // popup is unregistered.
            popup.getDialog()->back();
            states.update(0.016f);
        }
        EXPECT_FALSE(states.isPopupShown(&popup));
        // The state below goes with the test: the next tests start from the menu host.
        enterState(kMenuStateId);
        states.registerState(kDialogPopupId, nullptr);
        states.registerState(kGameStateId, &MenusTest::otherState());
        MenuGL::TearDown();
    }

    // Asks through the system services and runs the frame that shows the dialog.
    void ask(DialogCallback* asker, int32_t type, const std::string& id)
    {
        System::showDialogText(asker, type, L"Would you like to reset all progress?", id);
        StateManager::getInstance().update(0.016f);
    }
    // One frame of menu input to the dialog, then the frame's popup update.
    void press(const std::string& input)
    {
        // The popup's scene is on the stack only while the input is applied, and it is popped
        // again before the update runs.
        SceneStack::getInstance().pushScene(popup.getScene());
        dialog()->applyInput(menuInput(input), PlayerInputState(), 0.016f);
        SceneStack::getInstance().popScene();
        StateManager::getInstance().update(0.016f);
    }
    Dialog* dialog() { return popup.getDialog(); }

    DialogPopup popup;
    CountingState below;
};

TEST_F(DialogGL, ATypeShowsItsButtonsAndSelectsTheLastOfThem)
{
    struct Case
    {
        int32_t type;
        const char* expected;
    };
    // The type is a set of bits: 1 is yes, 2 is no, 4 is cancel and 8 is ok. So 3 = 1 + 2 shows
    // yes and no, and 15 shows all four. Adding 16 to 2 shows no further button.
    const Case cases[] = {
        {3, "yes no | no"},
        {8, "ok | ok"},
        {15, "yes no cancel ok | ok"},
        {2 | 16, "no | no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        // The popup is not closed between cases, so each question also replaces the one before and
        // must reset both the buttons and the selection.
        ask(nullptr, c.type, "question");
        EXPECT_TRUE(dialog()->isActive());
        EXPECT_EQ(describe(*dialog()), c.expected);
        EXPECT_EQ(dialog()->getTexts().front()->getText(), L"Would you like to reset all progress?");
    }
    // Type 0 shows no button; the back input still leaves it.
    ask(nullptr, 0, "none");
    for (const MenuItem& item : dialog()->getItems()) {
        EXPECT_FALSE(isShown(item)) << item.tag;
    }
}

TEST_F(DialogGL, TheVisibleButtonsOfTheTwoCommonTypesDoNotOverlap)
{
    ask(nullptr, 3, "question");
    const std::vector<MenuItem>& items = dialog()->getItems();
    // Gives left, right, top and bottom, taking the text's position as its centre.
    const auto box = [](const MenuItem& item) {
        const Vector2 at = item.text->getPosition();
        const Vector2 size = item.text->getScaledSize();
        return std::vector<float>{at.x - size.x / 2, at.x + size.x / 2, at.y - size.y / 2, at.y + size.y / 2};
    };
    std::vector<std::vector<float>> boxes;
    for (const MenuItem& item : items) {
        if (item.tag == "yes" || item.tag == "no") {
            boxes.push_back(box(item));
        }
    }
    ASSERT_EQ(boxes.size(), 2u);
    // Two boxes are apart if one ends before the other begins on either axis. The comparisons are
    // strict, so boxes that merely touch fail.
    const bool apart = boxes[0][1] < boxes[1][0] || boxes[1][1] < boxes[0][0] || boxes[0][3] < boxes[1][2] ||
                       boxes[1][3] < boxes[0][2];
    EXPECT_TRUE(apart);
}

TEST_F(DialogGL, ConfirmTellsTheAskerOnceAfterHidingAndThePopupGoes)
{
    RecordingAsker asker(dialog());
    ask(&asker, 3, "resetprogress");
    // Type 3 starts on "no", its last button, so one step up is needed to reach "yes".
    press("up");
    EXPECT_EQ(describe(*dialog()), "yes no | yes");
    press("confirm");
    EXPECT_EQ(asker.calls, std::vector<std::string>{"yes resetprogress hidden"});
    EXPECT_FALSE(popup.isActive());
    EXPECT_FALSE(StateManager::getInstance().isPopupShown(&popup));
    // One more frame after the popup has gone shows that the answer is not delivered a second
    // time.
    StateManager::getInstance().update(0.016f);
    EXPECT_EQ(asker.calls.size(), 1u);
}

TEST_F(DialogGL, BackAndAMissingAskerOnlyClose)
{
    RecordingAsker asker(dialog());
    ask(&asker, 3, "exitmainmenu");
    press("back");
    EXPECT_TRUE(asker.calls.empty());
    EXPECT_FALSE(StateManager::getInstance().isPopupShown(&popup));

    ask(nullptr, 8, "networkerror");
    press("confirm");
    EXPECT_FALSE(StateManager::getInstance().isPopupShown(&popup));
    EXPECT_TRUE(asker.calls.empty());
}

TEST_F(DialogGL, ASecondQuestionReplacesTheFirstWithoutEnteringAgain)
{
    RecordingAsker first;
    RecordingAsker second;
    ask(&first, 3, "restartlimbo");
    // Called directly because ask() has a fixed text, and the new text is part of what must
    // replace the old.
    System::showDialogText(&second, 8, L"Second", "networkerror");
    // Entering again would make the dialog pending, and the stack would hide it in this update.
    StateManager::getInstance().update(0.016f);
    EXPECT_TRUE(dialog()->isActive());
    EXPECT_EQ(describe(*dialog()), "ok | ok");
    EXPECT_EQ(dialog()->getId(), "networkerror");
    EXPECT_EQ(dialog()->getTexts().front()->getText(), L"Second");
    press("confirm");
    // The replaced question gets no answer at all, not even a cancel.
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls, std::vector<std::string>{"ok networkerror"});
}

TEST_F(DialogGL, SidewaysMovesLikeUpAndDown)
{
    struct Case
    {
        const char* input;
        const char* selected;
    };
    // From "no" of yes, no; with two buttons every move lands on the other one.
    const Case cases[] = {
        {"right", "yes"}, {"up", "yes"},       {"left", "yes"},
        {"down", "yes"},  {"axis 0 1", "yes"}, {"axis 0 -1", "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The four-button question moves the selection to "ok" first, so each case shows that the
        // following type 3 question starts afresh on "no" and does not keep the last case's
        // result.
        ask(nullptr, 15, "question");
        ASSERT_EQ(describe(*dialog()), "yes no cancel ok | ok");
        ask(nullptr, 3, "question");
        press(c.input);
        EXPECT_EQ(describe(*dialog()), std::string("yes no | ") + c.selected);
    }
    // With all four: right and up go to the previous button, left and down to the next.
    const Case fours[] = {
        {"right", "cancel"}, {"up", "cancel"},       {"left", "yes"},
        {"down", "yes"},     {"axis 0 1", "cancel"}, {"axis 0 -1", "yes"},
    };
    // The selection starts on "ok", the last of four. The previous button is "cancel", and the
    // next one wraps round to "yes".
    for (const Case& c : fours) {
        SCOPED_TRACE(testing::Message() << "four " << c.input);
        ask(nullptr, 15, "question");
        press(c.input);
        EXPECT_EQ(describe(*dialog()), std::string("yes no cancel ok | ") + c.selected);
    }
    // A single button keeps the selection.
    ask(nullptr, 8, "question");
    press("left");
    EXPECT_EQ(describe(*dialog()), "ok | ok");
}

TEST_F(DialogGL, AClickAnswersOnAVisibleButtonOnly)
{
    // Made without a dialog, so the recorded answer below has no " hidden" at its end.
    RecordingAsker asker;
    ask(&asker, 8, "question");
    const Dialog& shown = *dialog();
    const auto at = [&shown](const char* tag) {
        for (const MenuItem& item : shown.getItems()) {
            if (item.tag == tag) {
                return item.text->getPosition();
            }
        }
        return Vector2();
    };
    // The hidden "yes" is clicked at its outer end, away from the shown "ok" in the middle.
    Vector2 yes = at("yes");
    yes.x -= 0.3f;
    // Each click takes two frames: the pointer first arrives with the button up, then the button
    // goes down at the same place.
    pointAt(yes.x, yes.y, false);
    StateManager::getInstance().update(0.016f);
    pointAt(yes.x, yes.y, true);
    StateManager::getInstance().update(0.016f);
    EXPECT_TRUE(asker.calls.empty());
    EXPECT_TRUE(dialog()->isActive());

    const Vector2 ok = at("ok");
    pointAt(ok.x, ok.y, false);
    StateManager::getInstance().update(0.016f);
    pointAt(ok.x, ok.y, true);
    StateManager::getInstance().update(0.016f);
    EXPECT_EQ(asker.calls, std::vector<std::string>{"ok question"});
}

TEST_F(DialogGL, TheStateBelowIsDrawnButNotUpdated)
{
    // The number only marks this state's layer, so that it can be recognised in the list of render
    // layers below.
    below.addDatabase(4242);
    StateManager& states = StateManager::getInstance();
    states.update(0.016f);
    EXPECT_EQ(below.updates, 1);
    // ask() runs an update itself, so with the next line two frames pass under the popup while the
    // count stays at 1.
    ask(nullptr, 3, "question");
    states.update(0.016f);
    EXPECT_EQ(below.updates, 1);
    // Layers are listed from the bottom up: the game state first, then the popup over it.
    const std::vector<std::vector<uint32_t>> layers = states.getRenderLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0], std::vector<uint32_t>{4242});
    EXPECT_EQ(layers[1], popup.getDatabases());
    press("back");
    // Two updates have run since the last count, one inside press() and this one, but the state
    // below gains only one.
    states.update(0.016f);
    EXPECT_EQ(below.updates, 2);
}

TEST_F(DialogGL, AnUnknownKeyShowsTheKeyItself)
{
    // showDialog takes a key to look up, unlike showDialogText, which takes the finished text.
    System::showDialog(nullptr, 8, "No Such Key Anywhere", "question");
    StateManager::getInstance().update(0.016f);
    EXPECT_EQ(dialog()->getTexts().front()->getText(), L"No Such Key Anywhere");
}

// The sign-in service's reminder (message 4) reaches the player as an "ok" dialog with the reminder's
// localised text; other messages open nothing.
TEST_F(DialogGL, TheMainMenuShowsTheSignInReminderInADialog)
{
    MainMenu menu;
    // An update follows each message because a popup would only appear then. Checking straight
    // after onMessage would pass even if a dialog had been asked for.
    for (int message : {0, 3, 5}) {
        menu.onMessage(message);
        StateManager::getInstance().update(0.016f);
        EXPECT_FALSE(StateManager::getInstance().isPopupShown(&popup)) << message;
    }
    menu.onMessage(4);
    StateManager::getInstance().update(0.016f);
    // The checks after this read the open dialog, so the test stops here if none was shown.
    ASSERT_TRUE(StateManager::getInstance().isPopupShown(&popup));
    EXPECT_EQ(describe(*dialog()), "ok | ok");
    EXPECT_EQ(dialog()->getTexts().front()->getText(), L"Please sign in to save your progress.");
    press("confirm");
    EXPECT_FALSE(StateManager::getInstance().isPopupShown(&popup));
}

} // namespace
