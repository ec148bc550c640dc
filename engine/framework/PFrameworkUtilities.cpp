#include "framework/PFrameworkUtilities.h"

#include "core/PEngineModule.h"
#include "framework/PFrameworkModule.h"
#include "framework/PUtilityHTTPStream.h"
#include "framework/PUtilityImages.h"
#include "framework/PUtilityInflate.h"
#include "framework/PUtilityText.h"

namespace Ruviv {

namespace {

template <typename T> PUtility& utility()
{
    static T instance;
    return instance;
}

using UtilityFunction = PUtility& (*)();

// Construction order, that of the utility table: Text, PNG, TGA, BMP, DDS, IFF, JPG, HTTPStream,
// Inflate (the COLLADA utilities come between PNG and TGA in their own library). With their equal
// priorities the list reads them backwards: Inflate first, Text last. The image utilities register
// their readers in that reversed order, and a reader goes in front of those of equal priority
// already registered, so the readers are tried as png, tga, bmp, dds, IFF, then jpg (priority 138).
// The render back-end's utilities (priorities 64 and 128) sort ahead of these whatever their
// construction order.
// clang-format off
constexpr UtilityFunction kFrameworkUtilities[] = {
    &utility<PUtilityText>,
    &utility<PUtilityPNG>,
    &utility<PUtilityTGA>,
    &utility<PUtilityBMP>,
    &utility<PUtilityDDS>,
    &utility<PUtilityIFF>,
    &utility<PUtilityJPG>,
    &utility<PUtilityHTTPStream>,
    &utility<PUtilityInflate>,
};
// clang-format on

} // namespace

void registerFrameworkUtilities()
{
    (void)registerEngineModule(getFrameworkEngineModule());
    for (UtilityFunction construct : kFrameworkUtilities) {
        (void)construct();
    }
}

} // namespace Ruviv
