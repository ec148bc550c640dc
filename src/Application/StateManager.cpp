/*
 * Switches the application between registered states and runs the current one beneath a stack of
 * popups. changeState only marks a state as pending; update makes the switch after the popups have
 * had their turn, so a state that asks for a change finishes its own update first. The render
 * layers follow the same arrangement, with the current state at the bottom and the popups above
 * it.
 */
#include "Application/StateManager.h"

#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/State.h"

#include "Foundation/Log.h"

void StateManager::registerState(int32_t id, State* state)
{
    states[id] = state;
}

State* StateManager::getState(int32_t id) const
{
    auto found = states.find(id);
    return found != states.end() ? found->second : nullptr;
}

InGameState* StateManager::getInGameState() const
{
    State* state = getGameState();
    return state != nullptr ? state->asInGameState() : nullptr;
}

State* StateManager::changeState(int32_t id)
{
    State* state = getState(id);
    if (state == nullptr) {
        // operator[] adds a false entry for an id it has not met, so the first miss logs and later
        // ones stay silent.
        if (!missingIdsLogged[id]) {
            missingIdsLogged[id] = true;
            Log::write("StateManager: no state registered under id " + std::to_string(id) +
                       "; the current state stays");
        }
        return nullptr;
    }
    pending = state;
    return state;
}

int32_t StateManager::getCurrentStateId() const
{
    if (current == nullptr) {
        return 0;
    }
    // The map runs in ascending order, so a state registered under 2 and 8 answers 2. A current
    // state whose entry has been replaced falls through to 0.
    for (const auto& [id, state] : states) {
        if (state == current) {
            return id;
        }
    }
    return 0;
}

void StateManager::applyPendingState()
{
    if (current != nullptr) {
        // leave runs while current still names the old state; enter runs once it names the new
        // one.
        current->leave();
    }
    current = pending;
    current->enter();
    pending = nullptr;
}

void StateManager::leaveCurrentState()
{
    if (current != nullptr) {
        current->leave();
    }
    current = nullptr;
    // A request kept here would be entered by the next update.
    pending = nullptr;
}

void StateManager::update(float dt)
{
    // Decided before anything moves: a blocking popup removed in this update still blocks it, so a
    // pending change applies one update later.
    const Popup* top = popups.getTop();
    bool blocked = top != nullptr && !top->letsStateBelowUpdate();
    popups.update(dt);
    if (blocked) {
        return;
    }
    if (pending != nullptr) {
        applyPendingState();
    }
    // A state entered just above gets its first update in this same call, with the same dt.
    if (current != nullptr) {
        current->update(dt);
    }
}

std::vector<std::vector<uint32_t>> StateManager::getRenderLayers() const
{
    std::vector<std::vector<uint32_t>> layers;
    if (current == nullptr) {
        return layers;
    }
    layers.push_back(current->getDatabases());
    for (std::vector<uint32_t>& layer : popups.getDatabaseLayers()) {
        layers.push_back(std::move(layer));
    }
    return layers;
}

void StateManager::getRenderLayers(std::vector<std::vector<uint32_t>>& layers) const
{
    if (current == nullptr) {
        layers.clear();
        return;
    }
    // Two popups give a count of 3: index 0 for the state, 1 and 2 for the popups.
    const size_t count = 1 + popups.getPopupCount();
    if (layers.size() < count) {
        layers.resize(count);
    }
    const std::vector<uint32_t>& databases = current->getDatabaseList();
    layers[0].assign(databases.begin(), databases.end());
    popups.writeDatabaseLayers(layers, 1);
    // Shrinking the outer list destroys only the lists no longer in use.
    layers.resize(count);
}

void StateManager::startGame(int32_t netMode, const std::string& levelFile, int32_t startKind, bool autoAssign)
{
    getNetworkServices().setMode(netMode);
    InputManager::getInstance().setAutoAssign(autoAssign);
    // The in-game state takes the level request before the change to it.
    if (InGameState* game = getInGameState()) {
        game->setLevel(levelFile, startKind);
    }
    changeState(kGameStateId);
}
