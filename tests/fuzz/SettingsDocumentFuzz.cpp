#include "Client/LevelmanSettings.h"
#include "Client/TotemSettings.h"
#include "Foundation/XMLFile.h"

#include "core/PBufferStream.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every member of a shape a lookup gave; NaN and infinities are what the document wrote (atof reads
// "nan" and "inf"), so only the reading is exercised here.
float sum(const EyeShape& shape)
{
    return shape.width + shape.height + shape.stanceWidth + shape.stanceOffsetX + shape.stanceOffsetY +
           shape.stanceOffsetFocusedX + shape.anomalyLeftWidth + shape.anomalyLeftHeight + shape.anomalyRightWidth +
           shape.anomalyRightHeight + shape.anomalyLeftOffsetX + shape.anomalyLeftOffsetY +
           shape.anomalyRightOffsetX + shape.anomalyRightOffsetY + shape.maxUpAngle + shape.maxDownAngle +
           shape.centerOffsetX + shape.centerOffsetY;
}

} // namespace

// One input as a settings document: the level-man reader or the totem reader (SETTINGS_DOCUMENT_TOTEM),
// then every lookup over the names and indices a game asks for and some it does not.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ruviv::PBufferStream stream(data, size);
    XMLFile document(stream);
    volatile float seen = 0;
#ifdef SETTINGS_DOCUMENT_TOTEM
    const TotemSettings settings(document);
    for (int32_t index = -1; index <= static_cast<int32_t>(settings.getEntryCount()); ++index) {
        seen = seen + sum(settings.getEyeShape(index));
    }
#else
    const LevelmanSettings settings(document);
    if (settings.getRecordCount() > size) {
        std::abort();
    }
    for (const char* name : {"levelman_1_1", "levelman_1_2", "levelman_1_0", "secretman_1", "secretman_0", "x"}) {
        seen = seen + sum(settings.getEyeShape(name)) + settings.getBox(name).size.x + settings.getMass(name) +
               static_cast<float>(settings.getPalette(name).x) + settings.getHorizontalOffset(name);
    }
#endif
    (void)seen;
    return 0;
}
