#include "framework/PUtilityInflate.h"

#include "core/PClassDescriptor.h"
#include "core/PStream.h"
#include "core/PStreamOpener.h"
#include "framework/PInflateStream.h"

namespace Ruviv {

namespace {

PStreamOpener inflateFilter(&PInflateStream::filter);

} // namespace

PUtilityInflate::PUtilityInflate() : PUtility("Inflate", 255) {}

PResult PUtilityInflate::initialise()
{
    PInflateStream::classDescriptor.registerClass();
    return PStream::registerOpener(&inflateFilter);
}

PResult PUtilityInflate::terminate()
{
    PResult result = PStream::unregisterOpener(&inflateFilter);
    PInflateStream::classDescriptor.unregisterClass();
    return result;
}

} // namespace Ruviv
