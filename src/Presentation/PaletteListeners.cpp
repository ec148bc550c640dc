#include "Presentation/PaletteListeners.h"

#include <algorithm>
#include <vector>

namespace {

IPaletteManager* paletteManager = nullptr;

// Never destroyed: shaders the catalogue keeps until exit leave it in their destructors, which may
// run after the statics of this file are gone.
std::vector<IPaletteListener*>& listeners()
{
    static auto* list = new std::vector<IPaletteListener*>;
    return *list;
}

} // namespace

void registerPaletteManager(IPaletteManager* manager)
{
    if (paletteManager != nullptr) {
        for (IPaletteListener* listener : listeners()) {
            paletteManager->removeListener(listener);
        }
    }
    paletteManager = manager;
    if (paletteManager != nullptr) {
        for (IPaletteListener* listener : listeners()) {
            paletteManager->addListener(listener);
        }
    }
}

IPaletteManager* getPaletteManager()
{
    return paletteManager;
}

void listenToPalettes(IPaletteListener* listener)
{
    listeners().push_back(listener);
    if (paletteManager != nullptr) {
        paletteManager->addListener(listener);
    }
}

void stopListeningToPalettes(IPaletteListener* listener)
{
    std::vector<IPaletteListener*>& list = listeners();
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
    if (paletteManager != nullptr) {
        paletteManager->removeListener(listener);
    }
}
