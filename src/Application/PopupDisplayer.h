#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Popup;

// The popup stack, bottom first. It does not own the popups. Main thread only.
class PopupDisplayer
{
public:
    virtual ~PopupDisplayer() = default;

    bool hasPopups() const { return !popups.empty(); }
    size_t getPopupCount() const { return popups.size(); }
    // The top popup; null when the stack is empty.
    Popup* getTop() const { return popups.empty() ? nullptr : popups.back(); }
    bool contains(const Popup* popup) const;
    // Removes a finished top popup first; a popup already on the stack moves to the top without a
    // second enter, another one is pushed and entered.
    void show(Popup* popup);
    // Takes the popup off the stack without leaving it (nothing when it is not there): for a popup
    // being deleted, which the stack must not reach again.
    void forget(const Popup* popup);
    // Updates the top popup, and the one below it when the top lets the state below update; then
    // removes the top popup when it is no longer active (at most one per call).
    void update(float dt);
    // The databases of every popup, bottom first.
    std::vector<std::vector<uint32_t>> getDatabaseLayers() const;
    // The same lists written into layers from index from on (layers grows to fit and keeps the rest
    // of its length).
    void writeDatabaseLayers(std::vector<std::vector<uint32_t>>& layers, size_t from) const;

private:
    // Leaves and pops the top popup when it is no longer active.
    void removeFinishedTop();

    std::vector<Popup*> popups;
};
