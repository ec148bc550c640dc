#include "framework/PFrameworkUtilities.h"

#include "framework/PUtilityInflate.h"

namespace Ruviv {

namespace {

PUtility& inflateUtility()
{
    static PUtilityInflate utility;
    return utility;
}

using UtilityFunction = PUtility& (*)();

// Construction order; with their priorities the list reads Inflate first. The render back-end's
// utilities (priorities 64 and 128) sort ahead of these whatever their construction order.
constexpr UtilityFunction kFrameworkUtilities[] = {
    &inflateUtility,
};

} // namespace

void registerFrameworkUtilities()
{
    for (UtilityFunction construct : kFrameworkUtilities) {
        (void)construct();
    }
}

} // namespace Ruviv
