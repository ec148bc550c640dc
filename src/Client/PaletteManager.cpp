/*
 * Holds two palette names and a blend, and pushes them to the registered listeners through
 * setPalettes, the one place that stores them. update works out the level's pair at the camera,
 * moves the switch progress on by one frame, and passes on either that pair or a fade from it to
 * the switch palette. Starting or cancelling a switch only sets fields, so the colours change at
 * the next update.
 */
#include "Client/PaletteManager.h"

#include "Client/Client.h"

#include "Levels/Level.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Presentation/Camera.h"
#include "Presentation/LevelServices.h"

#include <algorithm>

PaletteManager::PaletteManager()
{
    setPalette(PALETTES_DEFAULT);
}

void PaletteManager::setPalette(const std::string& name)
{
    setPalettes(name, name, 0.0f);
}

void PaletteManager::setPalettes(const std::string& first, const std::string& second, float blend)
{
    firstPalette = first;
    secondPalette = second;
    transition = blend;
    // A listener may leave while it is told; walk a copy.
    if (telling) {
        // Refilling told here would change the vector that the outer call is still walking. The
        // outer loop then goes on with the values set here, because it passes the members and not
        // its own arguments.
        const std::vector<IPaletteListener*> copy = listeners;
        for (IPaletteListener* listener : copy) {
            listener->onPaletteChanged(firstPalette, secondPalette, transition);
        }
        return;
    }
    telling = true;
    told.assign(listeners.begin(), listeners.end());
    for (IPaletteListener* listener : told) {
        listener->onPaletteChanged(firstPalette, secondPalette, transition);
    }
    telling = false;
}

void PaletteManager::addListener(IPaletteListener* listener)
{
    listener->onPaletteChanged(firstPalette, secondPalette, transition);
    listeners.push_back(listener);
}

void PaletteManager::removeListener(IPaletteListener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void PaletteManager::startSwitch(const std::string& name)
{
    startSwitch(name, POWERUP_THEME_SWITCH_TIME);
}

void PaletteManager::startSwitch(const std::string& name, float duration)
{
    switchOn = true;
    switchPalette = name;
    switchDuration = duration;
}

void PaletteManager::cancelPendingSwitch()
{
    // The palette name stays, since update still blends towards it while the progress runs down to
    // 0.
    switchOn = false;
    switchDuration = POWERUP_THEME_SWITCH_TIME;
}

PaletteManager::Palettes PaletteManager::computeLevelPalettes() const
{
    const Camera* camera = Client::getInstance().getCamera();
    const float x = camera != nullptr ? camera->getPosition().x : 0.0f;
    const Level* level = getLevelServices().getLevel();
    if (level == nullptr) {
        return getPalettes();
    }
    // The last point at or before the camera, and the first after it.
    const PositionList<ColorShift>::Neighbours around = level->findColorShifts(x);
    const ColorShift* left = around.previous;
    const ColorShift* right = around.next;
    if (left != nullptr && right != nullptr) {
        // The fade fills the last stretch before the right point. With that point at 100 and a
        // range of 20, a camera at 80 or less gives 0, and one at 90 gives 0.5.
        const float start = right->position.x - right->range;
        const float t = std::clamp(inverseLerp(start, right->position.x, x), 0.0f, 1.0f);
        return {left->theme, right->theme, t};
    }
    if (left != nullptr) {
        return {left->theme, left->theme, 0.0f};
    }
    if (right != nullptr) {
        return {right->theme, right->theme, 0.0f};
    }
    return getPalettes();
}

void PaletteManager::update(float frameTime)
{
    if (frozen) {
        return;
    }
    const Palettes level = computeLevelPalettes();
    // A duration of 0 or less reaches its end at once instead of dividing by it.
    const float step = switchDuration > 0.0f ? frameTime / switchDuration : 1.0f;
    switchProgress = std::clamp(switchOn ? switchProgress + step : switchProgress - step, 0.0f, 1.0f);
    if (switchProgress <= 0.0f) {
        setPalettes(level.first, level.second, level.transition);
    } else if (!switchPalette.empty()) {
        // The switch fades from whichever level palette dominates at the camera.
        const std::string& from = level.transition < 0.5f ? level.first : level.second;
        // A level blend of 0.3 starts the fade from the first palette, 0.5 from the second. The
        // level's own blend is not shown meanwhile.
        setPalettes(from, switchPalette, switchProgress);
    }
}
