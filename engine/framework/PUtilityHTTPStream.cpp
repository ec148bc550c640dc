/*
 * Ties the "http" name to PHTTPStream::openStream for as long as the utility runs; initialise and
 * terminate pass the same static opener, so exactly that one is removed again.
 */
#include "framework/PUtilityHTTPStream.h"

#include "core/PStream.h"
#include "core/PStreamOpener.h"
#include "framework/PHTTPStream.h"

namespace Ruviv {

namespace {

PStreamOpener httpOpener("http", &PHTTPStream::openStream);

} // namespace

PUtilityHTTPStream::PUtilityHTTPStream() : PUtility("HTTPStream", 255) {}

PResult PUtilityHTTPStream::initialise()
{
    return PStream::registerOpener(&httpOpener);
}

PResult PUtilityHTTPStream::terminate()
{
    return PStream::unregisterOpener(&httpOpener);
}

} // namespace Ruviv
