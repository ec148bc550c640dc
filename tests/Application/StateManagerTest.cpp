/*
 * Drives a StateManager with states and popups that only log their calls, and compares what
 * happens with a table. Each row gets a fresh StateMachine: start brings it to the row's opening
 * position, run carries out one text command at a time, and after each the log, the current state
 * id and the popup stack must match. Further tests cover ids, render layers and the flag startGame
 * hands on. A requested state change waits for an update, so changeState is followed by update
 * wherever the new state is needed.
 */
#include "Application/InputManager.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every state writes its calls into one shared log.
class RecordingState final : public State
{
public:
    RecordingState(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void enter() override { log.push_back(name + ".enter"); }
    void leave() override { log.push_back(name + ".leave"); }
    void update(float) override { log.push_back(name + ".update"); }
    using State::addDatabase;

private:
    std::string name;
    // Held by reference: the log belongs to the StateMachine and is shared with the popups, which
    // is what makes the order of calls across objects visible.
    std::vector<std::string>& log;
};

class RecordingPopup final : public Popup
{
public:
    RecordingPopup(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void enter() override { log.push_back(name + ".enter"); }
    void leave() override { log.push_back(name + ".leave"); }
    void update(float) override { log.push_back(name + ".update"); }
    // Opens the base class's flag to the table, which also changes it while the popup is on the
    // stack.
    void setLetsBelowUpdate(bool on) { letsBelowUpdate = on; }

    std::string name;

private:
    std::vector<std::string>& log;
};

// A popup on the stack at the start of a case: its name (A, B or C, bottom first), whether it lets
// the state below update and whether it is active.
struct PopupStart
{
    // Also the key into StateMachine::popups; its first letter serves as the popup's database id.
    const char* name;
    bool letsBelow;
    bool active;
};

// One call of a case and what it leaves: the calls the states got, the current state's id and the
// popup stack bottom first.
struct Step
{
    const char* call;
    // Separated by single spaces in the order they were made; empty when the step must reach no
    // state or popup.
    const char* calls;
    int32_t current;
    const char* stack;
};

// (current, pending, popups, calls) -> (current, popups, calls), step by step. Calls: "update",
// "change n", "show X", "finish X" (X clears active), "lets X" (X lets the state below update),
// "forget X" (X is being deleted).
struct StateCase
{
    const char* name;
    // 0 means no current state, as the fixture registers only 1 and 2.
    int32_t current;
    // Requested at the end of the setup and still waiting when the first step runs; 0 requests
    // nothing.
    int32_t pending;
    std::vector<PopupStart> popups;
    std::vector<Step> steps;
};

// The flag of the top popup decides for those beneath: with A, B and C shown and only C letting
// through, B and S1 update while A does not, even though B itself blocks. A finished popup still
// gets one update and then its leave, and a state change it was blocking comes one update later.
// Changing to the state that is already current, as in "change 2" then "change 1" from S1, leaves
// and enters it again.
const StateCase kStateCases[] = {
    {"no current state runs the popups only", 0, 0, {{"A", false, true}}, {{"update", "A.update", 0, "A"}}},
    {"a pending change enters before the first update",
     1,
     2,
     {},
     {{"update", "S1.leave S2.enter S2.update", 2, ""}}},
    {"two changes in one frame: only the second applies",
     1,
     0,
     {},
     {{"change 2", "", 1, ""}, {"change 1", "", 1, ""}, {"update", "S1.leave S1.enter S1.update", 1, ""}}},
    {"a blocking popup delays a change one more update",
     1,
     2,
     {{"A", false, true}},
     {{"update", "A.update", 1, "A"},
      {"finish A", "", 1, "A"},
      {"update", "A.update A.leave", 1, ""},
      {"update", "S1.leave S2.enter S2.update", 2, ""}}},
    {"C lets B update, not A",
     1,
     0,
     {{"A", false, true}, {"B", false, true}, {"C", true, true}},
     {{"update", "C.update B.update S1.update", 1, "A B C"}}},
    {"a letting top updates the state below, and a blocking one below it does not stop it",
     1,
     0,
     {{"A", false, true}, {"B", true, true}},
     {{"update", "B.update A.update S1.update", 1, "A B"}}},
    {"re-showing a listed popup moves it up without a second enter",
     1,
     0,
     {{"A", false, true}, {"B", false, true}},
     {{"show A", "", 1, "B A"}, {"update", "A.update", 1, "B A"}}},
    {"showing a popup removes a finished top first",
     1,
     0,
     {{"A", false, false}},
     {{"show B", "A.leave B.enter", 1, "B"}}},
    {"an inactive popup below the top stays until it reaches the top",
     1,
     0,
     {{"A", false, false}, {"B", false, true}},
     {{"update", "B.update", 1, "A B"},
      {"finish B", "", 1, "A B"},
      {"update", "B.update B.leave", 1, "A"},
      {"update", "A.update A.leave", 1, ""},
      {"update", "S1.update", 1, ""}}},
    {"a change to an unregistered id keeps the current state",
     1,
     0,
     {},
     {{"change 9", "", 1, ""}, {"update", "S1.update", 1, ""}}},
    {"an unregistered id keeps a change already pending",
     1,
     2,
     {},
     {{"change 9", "", 1, ""}, {"update", "S1.leave S2.enter S2.update", 2, ""}}},
    {"a popup that comes to let the state below update unblocks the pending change",
     1,
     2,
     {{"A", false, true}},
     {{"lets A", "", 1, "A"}, {"update", "A.update S1.leave S2.enter S2.update", 2, "A"}}},
    {"a forgotten popup leaves the stack unasked, from the top or below it, and a second forget does nothing",
     1,
     0,
     {{"A", false, true}, {"B", false, true}, {"C", false, true}},
     {{"forget B", "", 1, "A C"},
      {"forget C", "", 1, "A"},
      {"forget C", "", 1, "A"},
      {"update", "A.update", 1, "A"}}},
};

// No words give an empty string, so an empty log or stack compares equal to "" in the table.
std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// One manager with states 1 and 2 and popups A, B and C, all writing to one log. Members are
// destroyed in reverse order, so popups and states go before the log they refer to, and the
// manager goes last.
class StateMachine
{
public:
    StateMachine()
    {
        for (int32_t id : {1, 2}) {
            states[id] = std::make_unique<RecordingState>("S" + std::to_string(id), log);
            manager.registerState(id, states[id].get());
        }
        for (const char* name : {"A", "B", "C"}) {
            popups[name] = std::make_unique<RecordingPopup>(name, log);
        }
    }

    // Brings the machine to the row's opening position; the order of the steps matters, since
    // showing a popup or updating can already remove popups or apply a change.
    void start(const StateCase& c)
    {
        if (c.current != 0) {
            manager.changeState(c.current);
            // Applies the change at once, before any popup is up that could block it.
            manager.update(0.0f);
        }
        for (const PopupStart& popup : c.popups) {
            popups[popup.name]->setLetsBelowUpdate(popup.letsBelow);
            manager.showPopup(popups[popup.name].get());
        }
        // Activity is set only after all popups are shown. Were A made inactive first, showing B
        // would remove it as a finished top, and the row with an inactive A below B could not be
        // set up.
        for (const PopupStart& popup : c.popups) {
            popups[popup.name]->setActive(popup.active);
        }
        // Comes last, with no update after it, so the change is still pending for the first step.
        if (c.pending != 0) {
            manager.changeState(c.pending);
        }
        // Drops the enter and update calls of the setup.
        log.clear();
    }

    void run(const std::string& call)
    {
        std::istringstream words(call);
        std::string verb;
        std::string argument;
        // A verb without an argument, such as "update", leaves argument empty.
        words >> verb >> argument;
        if (verb == "update") {
            manager.update(0.01f);
        } else if (verb == "change") {
            manager.changeState(std::stoi(argument));
        } else if (verb == "show") {
            manager.showPopup(popups[argument].get());
        } else if (verb == "finish") {
            popups[argument]->setActive(false);
        } else if (verb == "lets") {
            popups[argument]->setLetsBelowUpdate(true);
        } else if (verb == "forget") {
            manager.forgetPopup(popups[argument].get());
        } else {
            // Makes a misspelt command in the table fail the test instead of passing as a step
            // that does nothing.
            FAIL() << "unknown call " << call;
        }
    }

    std::string stack() const
    {
        std::vector<std::string> names;
        // Each popup carries its name's letter as its one database id.
        for (const std::vector<uint32_t>& layer : manager.getPopups().getDatabaseLayers()) {
            // at throws when a popup has no database id, so ids must be added before stack is
            // called. An id of 65 gives back "A".
            names.push_back(std::string(1, static_cast<char>(layer.at(0))));
        }
        return joined(names);
    }

    StateManager manager;
    std::vector<std::string> log;
    std::map<int32_t, std::unique_ptr<RecordingState>> states;
    std::map<std::string, std::unique_ptr<RecordingPopup>> popups;
};

TEST(StateManager, FollowsTheTableOfStatesPopupsAndCalls)
{
    for (const StateCase& c : kStateCases) {
        SCOPED_TRACE(c.name);
        StateMachine machine;
        // Gives each popup the id that stack reads back, before start shows any of them.
        for (auto& [name, popup] : machine.popups) {
            popup->addDatabase(static_cast<uint32_t>(name[0]));
        }
        machine.start(c);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.call);
            // Cleared for each step, so the expected calls are those of that step alone.
            machine.log.clear();
            machine.run(step.call);
            EXPECT_EQ(joined(machine.log), step.calls);
            EXPECT_EQ(machine.manager.getCurrentStateId(), step.current);
            EXPECT_EQ(machine.stack(), step.stack);
        }
    }
}

TEST(StateManager, KeepsTheOldIdUntilTheChangeIsApplied)
{
    StateMachine machine;
    EXPECT_EQ(machine.manager.getCurrentStateId(), 0);
    // changeState already answers the requested state here, while the current id stays 0 until the
    // update.
    EXPECT_EQ(machine.manager.changeState(1), machine.states[1].get());
    EXPECT_EQ(machine.manager.getCurrentStateId(), 0);
    machine.manager.update(0.0f);
    EXPECT_EQ(machine.manager.getCurrentStateId(), 1);
    EXPECT_EQ(machine.manager.changeState(9), nullptr);
    EXPECT_EQ(machine.manager.getState(9), nullptr);
}

TEST(StateManager, AnswersTheLowestIdOfAStateRegisteredTwice)
{
    StateMachine machine;
    // The same object now stands under 2 and 7; after a change to 7 the manager reports 2.
    machine.manager.registerState(7, machine.states[2].get());
    machine.manager.changeState(7);
    machine.manager.update(0.0f);
    EXPECT_EQ(machine.manager.getCurrentStateId(), 2);
}

TEST(StateManager, LayersTheCurrentStateThenThePopupsBottomUp)
{
    StateMachine machine;
    machine.states[1]->addDatabase(10);
    machine.states[1]->addDatabase(11);
    machine.popups["A"]->addDatabase(20);
    machine.manager.showPopup(machine.popups["A"].get());
    machine.manager.showPopup(machine.popups["B"].get());
    // No current state: nothing is drawn, popups or not.
    EXPECT_TRUE(machine.manager.getRenderLayers().empty());
    machine.manager.changeState(1);
    // B is the top popup; if it blocked, the update below would hold back the change to state 1
    // and there would still be no layers.
    machine.popups["B"]->setLetsBelowUpdate(true);
    machine.manager.update(0.0f);
    using Layers = std::vector<std::vector<uint32_t>>;
    // B has no database ids but keeps its place as an empty layer, so layers and popups stay
    // matched by position.
    EXPECT_EQ(machine.manager.getRenderLayers(), (Layers{{10, 11}, {20}, {}}));
    // The form that writes into a kept list gives the same layers, and a list longer than they need
    // (a popup closed since) is cut to them; asked again, the lists keep their storage.
    Layers kept{{1, 2, 3, 4}, {5}, {6}, {7, 8}};
    machine.manager.getRenderLayers(kept);
    EXPECT_EQ(kept, (Layers{{10, 11}, {20}, {}}));
    // The address of the first layer's storage; if the next call allocated that layer anew, the
    // comparison below could tell.
    const uint32_t* first = kept[0].data();
    machine.manager.getRenderLayers(kept);
    EXPECT_EQ(kept, (Layers{{10, 11}, {20}, {}}));
    EXPECT_EQ(kept[0].data(), first);
    StateMachine empty;
    // kept still holds three layers from the other machine, so this shows that old content is
    // removed too.
    empty.manager.getRenderLayers(kept);
    EXPECT_TRUE(kept.empty()) << "no current state, no layers";
}

TEST(StateManager, StartingAGameHandsItsAssignmentFlagToThePlayerInput)
{
    StateManager manager;
    InputManager& input = InputManager::getInstance();
    // true comes first, so the second pass shows that startGame also clears the flag. InputManager
    // is a single shared instance and keeps the last value, false, after the test.
    for (bool autoAssign : {true, false}) {
        manager.startGame(0, "w1_1.txt", 0, autoAssign);
        EXPECT_EQ(input.isAutoAssign(), autoAssign);
    }
}

} // namespace
