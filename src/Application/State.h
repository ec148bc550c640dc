#pragma once

#include <cstdint>
#include <vector>

class InGameState;

// One screen of the game (splash, menus, the in-game state, the online lobby) and the base of every
// popup. The state machine calls enter, update and leave; databases lists the engine databases drawn
// and animated for the state, in the order added, without owning them. Main thread only.
class State
{
public:
    State() = default;
    virtual ~State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    virtual void enter() {}
    virtual void leave() {}
    // dt in seconds.
    virtual void update(float) {}
    // The in-game state answers itself; every other state null.
    virtual InGameState* asInGameState() { return nullptr; }

    void addDatabase(uint32_t databaseId) { databases.push_back(databaseId); }
    std::vector<uint32_t> getDatabases() const { return databases; }
    const std::vector<uint32_t>& getDatabaseList() const { return databases; }
    // Releases every listed database, in order (it goes with the databases only it uses), and empties
    // the list.
    void releaseDatabases();

protected:
    std::vector<uint32_t> databases;
};

// A state shown over the current one, on the popup stack. A popup that wants to go away clears
// active; the stack removes it from the top. letsBelowUpdate lets the state below it update.
class Popup : public State
{
public:
    virtual bool isActive() const { return active; }
    virtual bool letsStateBelowUpdate() const { return letsBelowUpdate; }
    void setActive(bool on) { active = on; }

protected:
    bool letsBelowUpdate = false;
    bool active = true;
};
