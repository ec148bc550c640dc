/*
 * Registers PInflateStream::filter as an opener without a scheme name, unlike the "http" one, and
 * takes the same static object out again on terminate.
 */
#include "framework/PUtilityInflate.h"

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
    return PStream::registerOpener(&inflateFilter);
}

PResult PUtilityInflate::terminate()
{
    return PStream::unregisterOpener(&inflateFilter);
}

} // namespace Ruviv
