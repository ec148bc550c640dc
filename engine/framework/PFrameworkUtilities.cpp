#include "framework/PFrameworkUtilities.h"

#include "core/PEngineModule.h"
#include "framework/PFrameworkModule.h"
#include "framework/PUtilityHTTPStream.h"
#include "framework/PUtilityImages.h"
#include "framework/PUtilityInflate.h"
#include "framework/PUtilityText.h"

namespace Ruviv {

namespace {

PUtility& textUtility()
{
    static PUtilityText utility;
    return utility;
}

PUtility& inflateUtility()
{
    static PUtilityInflate utility;
    return utility;
}

template <typename T> PUtility& utility()
{
    static T instance;
    return instance;
}

using UtilityFunction = PUtility& (*)();

// Construction order; with their equal priorities the list reads them backwards (HTTPStream
// first, Text last). The image utilities register their readers in that reversed order, and a reader
// goes in front of those of equal priority already registered, so the readers are tried as png, tga,
// bmp, dds, IFF, then jpg (priority 138). The render back-end's utilities (priorities 64 and 128)
// sort ahead of these whatever their construction order.
// clang-format off
constexpr UtilityFunction kFrameworkUtilities[] = {
    &textUtility,
    &inflateUtility,
    &utility<PUtilityPNG>,
    &utility<PUtilityTGA>,
    &utility<PUtilityBMP>,
    &utility<PUtilityDDS>,
    &utility<PUtilityIFF>,
    &utility<PUtilityJPG>,
    &utility<PUtilityHTTPStream>,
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
