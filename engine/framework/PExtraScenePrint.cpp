/*
 * Writes a readable listing of what a render instance draws from, for diagnosis. The listing nests
 * two loops, sources and then the streams of each, and sends each line through printFormatted,
 * which forwards its variable arguments to the engine's vprintf. Missing names, sources, streams
 * and types are printed as such instead of ending the listing.
 */
#include "framework/PExtraScene.h"

#include "base/PPrint.h"
#include "core/PDataType.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"

#include <cstdarg>

namespace Ruviv::Extra {

namespace {

// Passing a null pointer for %s is undefined in printf formatting, so names go through here first.
const char* nameOrUnknown(const char* name)
{
    return name != nullptr ? name : "UNKNOWN";
}

} // namespace

void printFormatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Ruviv::vprintf(format, args);
    va_end(args);
}

void printRenderInstanceSources(const PRenderInstance* renderInstance)
{
    if (renderInstance == nullptr) {
        return;
    }
    // The test guards the cast below; another kind of instance has no source list to print and
    // gets one line saying so.
    if (!renderInstance->isA(&PRenderStreamInstance::classDescriptor)) {
        printFormatted(
            "Ruviv::Extra::printRenderInstanceSources: The specified render instance (%s) is not a "
            "render stream instance\n",
            nameOrUnknown(renderInstance->getName()));
        return;
    }
    const auto* instance = static_cast<const PRenderStreamInstance*>(renderInstance);
    printFormatted("RenderStreamInstance %s has %d sources\n", nameOrUnknown(instance->getName()),
                   static_cast<int>(instance->getSourceCount()));
    for (uint32_t i = 0; i < instance->getSourceCount(); ++i) {
        const PRenderDataSource* source = instance->getSource(i);
        // An empty slot is listed under its own index, so the numbers printed match the positions
        // in the instance.
        if (source == nullptr) {
            printFormatted("\t%d: is NULL\n", static_cast<int>(i));
            continue;
        }
        printFormatted("\t%d: is %s with %d streams\n", static_cast<int>(i), nameOrUnknown(source->getName()),
                       static_cast<int>(source->getStreamCount()));
        for (uint32_t j = 0; j < source->getStreamCount(); ++j) {
            const PRenderStream* stream = source->getStream(j);
            if (stream == nullptr) {
                printFormatted("\t\t%d: is NULL\n", static_cast<int>(j));
                continue;
            }
            const PRenderType* renderType = stream->getRenderType();
            const PDataType* dataType = stream->getDataType();
            // The type pointers are tested before getName is called, so a stream 0 whose data type
            // is missing still gives its render type, followed by "data type UNKNOWN".
            printFormatted("\t\t%d: is of render type %s and data type %s\n", static_cast<int>(j),
                           nameOrUnknown(renderType != nullptr ? renderType->getName() : nullptr),
                           nameOrUnknown(dataType != nullptr ? dataType->getName() : nullptr));
        }
    }
}

} // namespace Ruviv::Extra
