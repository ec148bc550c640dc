#include "framework/PFrameworkUtilities.h"

#include "core/PEngineModule.h"
#include "framework/PFrameworkModule.h"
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

using UtilityFunction = PUtility& (*)();

// Construction order; with their equal priorities the list reads Inflate, Text. The render
// back-end's utilities (priorities 64 and 128) sort ahead of these whatever their construction
// order.
constexpr UtilityFunction kFrameworkUtilities[] = {
    &textUtility,
    &inflateUtility,
};

} // namespace

void registerFrameworkUtilities()
{
    (void)registerEngineModule(getFrameworkEngineModule());
    for (UtilityFunction construct : kFrameworkUtilities) {
        (void)construct();
    }
}

} // namespace Ruviv
