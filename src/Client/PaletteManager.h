#pragma once

#include "Presentation/PaletteListeners.h"

#include <string>
#include <vector>

// The palette pair every palette-following material shows and the blend between them. Each frame of
// play it takes the pair from the level's colour-shift points around the camera, so the colours fade
// from one stretch of the level to the next, and lays a theme switch on top: a palette that fades in
// over a short time and out again when cancelled. Every registered listener is told the three values
// each time they are set. Main thread only.
class PaletteManager : public IPaletteManager
{
public:
    // The current values of the manager.
    struct Palettes
    {
        std::string first;
        std::string second;
        float transition = 0.0f;
    };

    // Shows PALETTES_DEFAULT alone.
    PaletteManager();

    void setPalette(const std::string& name);
    // Stores the values and tells every listener, in registration order, even when nothing changed
    // and while frozen.
    void setPalettes(const std::string& first, const std::string& second, float transition);
    Palettes getPalettes() const { return {firstPalette, secondPalette, transition}; }

    // Tells the listener the current values at once, then appends it.
    void addListener(IPaletteListener* listener) override;
    // Erases every occurrence.
    void removeListener(IPaletteListener* listener) override;

    // Fades the named palette in over POWERUP_THEME_SWITCH_TIME seconds, or over duration; a fade that
    // was going out turns round from where it is.
    void startSwitch(const std::string& name);
    void startSwitch(const std::string& name, float duration);
    // Fades the switch palette out over POWERUP_THEME_SWITCH_TIME seconds.
    void cancelPendingSwitch();
    void freeze() { frozen = true; }
    void unfreeze() { frozen = false; }

    // The level's pair at the camera, with the theme switch faded over it; nothing while frozen.
    void update(float frameTime);
    // The level's pair at the camera's x; the current values where the level has no points there.
    Palettes computeLevelPalettes() const;

    float getSwitchProgress() const { return switchProgress; }

private:
    std::string firstPalette;
    std::string secondPalette;
    float transition = 0.0f;
    std::vector<IPaletteListener*> listeners;
    // The copy of listeners setPalettes walks, kept so that a frame's call takes no allocation, and
    // whether a walk is under way (a listener that sets the palettes again walks a copy of its own).
    std::vector<IPaletteListener*> told;
    bool telling = false;
    bool switchOn = false;
    float switchDuration = 0.0f;
    std::string switchPalette;
    float switchProgress = 0.0f;
    bool frozen = false;
};
