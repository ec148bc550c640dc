/*
 * Keeps the stack of popups and drives their enter, update and leave calls. A popup enters when
 * show pushes it and leaves once it is on top and reports itself inactive; a finished popup deeper
 * down stays until it surfaces.
 */
#include "Application/PopupDisplayer.h"

#include "Application/State.h"

#include <algorithm>

bool PopupDisplayer::contains(const Popup* popup) const
{
    return std::find(popups.begin(), popups.end(), popup) != popups.end();
}

void PopupDisplayer::removeFinishedTop()
{
    Popup* top = getTop();
    if (top != nullptr && !top->isActive()) {
        // The popup is still listed while it leaves, so contains finds it during that call.
        top->leave();
        popups.pop_back();
    }
}

void PopupDisplayer::forget(const Popup* popup)
{
    std::erase(popups, popup);
}

void PopupDisplayer::show(Popup* popup)
{
    removeFinishedTop();
    auto listed = std::find(popups.begin(), popups.end(), popup);
    if (listed != popups.end()) {
        popups.erase(listed);
        popups.push_back(popup);
        return;
    }
    popups.push_back(popup);
    popup->enter();
}

void PopupDisplayer::update(float dt)
{
    if (popups.empty()) {
        return;
    }
    Popup* top = popups.back();
    top->update(dt);
    // Only the popup directly below the top, never deeper; the top may have changed its flag (or shown
    // another popup) in its own update.
    auto place = std::find(popups.begin(), popups.end(), top);
    // The top is looked up after its update because that call may have changed the list and made
    // an earlier iterator invalid.
    if (top->letsStateBelowUpdate() && place != popups.end() && place != popups.begin()) {
        (*(place - 1))->update(dt);
    }
    // Tests whatever is on top now, which may be a popup shown during the update.
    removeFinishedTop();
}

void PopupDisplayer::writeDatabaseLayers(std::vector<std::vector<uint32_t>>& layers, size_t from) const
{
    // With from 2 and three popups, layers gets at least five entries and entries 2 to 4 are
    // overwritten.
    if (layers.size() < from + popups.size()) {
        layers.resize(from + popups.size());
    }
    for (const Popup* popup : popups) {
        const std::vector<uint32_t>& databases = popup->getDatabaseList();
        layers[from++].assign(databases.begin(), databases.end());
    }
}

std::vector<std::vector<uint32_t>> PopupDisplayer::getDatabaseLayers() const
{
    std::vector<std::vector<uint32_t>> layers;
    layers.reserve(popups.size());
    for (const Popup* popup : popups) {
        layers.push_back(popup->getDatabases());
    }
    return layers;
}
