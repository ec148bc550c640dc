/*
 * Keeps one process-wide factory pointer and passes requests for wobble effects on to it, so a
 * factory has to be registered before the first effect is wanted.
 */
#include "Presentation/PaletteTarget.h"

#include "Foundation/Log.h"

namespace {

WobbleEffectFactory wobbleFactory = nullptr;

} // namespace

void registerWobbleEffectFactory(WobbleEffectFactory factory)
{
    wobbleFactory = factory;
}

WobbleEffect* makeWobbleEffect(PaletteTarget& target)
{
    if (wobbleFactory == nullptr) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            Log::write("PALETTE: no maker of wobble effects is registered");
        }
        return nullptr;
    }
    return wobbleFactory(target);
}
