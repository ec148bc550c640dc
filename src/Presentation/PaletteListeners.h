#pragma once

#include <string>

// What follows the current palette pair: told the pair and the transition time between them at once
// when it starts listening and again after every change.
class IPaletteListener
{
public:
    virtual ~IPaletteListener() = default;
    virtual void onPaletteChanged(const std::string& palette1, const std::string& palette2,
                                  float transitionTime) = 0;
};

// The client world's palette manager as the presentation sees it.
class IPaletteManager
{
public:
    virtual ~IPaletteManager() = default;
    // Tells the listener the current pair at once, and every later change.
    virtual void addListener(IPaletteListener* listener) = 0;
    virtual void removeListener(IPaletteListener* listener) = 0;
};

// The palette manager's seam. Listeners register here; while no manager is registered they wait, and
// the manager the client world registers takes every waiting listener. Main thread only.

// Makes manager (null for none) the palette manager and adds every current listener to it.
void registerPaletteManager(IPaletteManager* manager);
IPaletteManager* getPaletteManager();
void listenToPalettes(IPaletteListener* listener);
void stopListeningToPalettes(IPaletteListener* listener);
