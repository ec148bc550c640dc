#pragma once

#include "Application/PopupDisplayer.h"

#include "Foundation/Singleton.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class InGameState;
class Popup;
class State;

// The game's state ids, as the application registers them at the end of its set-up (5 is not used).
enum StateId : int32_t {
    kSplashStateId = 1,
    kMenuStateId = 2,
    kGameStateId = 3,
    kPausePopupId = 4,
    kDialogPopupId = 6,
    kLevelTransitionId = 7,
    kMultiplayerSetupStateId = 8,
};

// The state machine: the registry of states by id, the current and the pending state, and the popup
// stack drawn above the current state. The registered states are owned by their creator and outlive
// the manager. Main thread only.
class StateManager : public Singleton<StateManager>
{
public:
    // Stores the state under the id, replacing an earlier entry of that id.
    void registerState(int32_t id, State* state);
    // The state registered under the id; null for an id never registered.
    State* getState(int32_t id) const;
    State* getGameState() const { return getState(kGameStateId); }
    // The state registered under kGameStateId as the in-game state; null while none is.
    InGameState* getInGameState() const;
    // The state of the id becomes pending (replacing an earlier request) and is returned; it becomes
    // current in a later update. An id never registered keeps the current and the pending state
    // (logged once per id) and gives null.
    State* changeState(int32_t id);
    void showPopup(Popup* popup) { popups.show(popup); }
    bool isPopupShown(const Popup* popup) const { return popups.contains(popup); }
    // Takes a popup that is being deleted off the stack, without leaving it.
    void forgetPopup(const Popup* popup) { popups.forget(popup); }
    // The lowest id the current state is registered under; 0 without a current state.
    int32_t getCurrentStateId() const;
    State* getCurrentState() const { return current; }
    const PopupDisplayer& getPopups() const { return popups; }
    // Once per frame: the popups, then (unless the top popup blocked the states when the update
    // began) a pending change and the current state.
    void update(float dt);
    // The current state's databases, then each popup's from the bottom up; empty without a current
    // state.
    std::vector<std::vector<uint32_t>> getRenderLayers() const;
    // The same layers written into layers, whose lists keep their storage from call to call, so a
    // frame that asks every tick takes no heap blocks once its layers have been seen.
    void getRenderLayers(std::vector<std::vector<uint32_t>>& layers) const;
    // Leaves the current state, if any, and forgets it and a pending one: the application's exit
    // step, so the state's scene objects go before the engine's databases do.
    void leaveCurrentState();
    // The one entry that starts a level: the play mode (0 local, 1 online), the level request and the
    // change to the in-game state.
    void startGame(int32_t netMode, const std::string& levelFile, int32_t startKind, bool autoAssign);

private:
    void applyPendingState();

    std::map<int32_t, State*> states;
    State* current = nullptr;
    State* pending = nullptr;
    PopupDisplayer popups;
    std::map<int32_t, bool> missingIdsLogged;
};
