/*
 * Holds one plain pointer to the current back-end table, null until a table is installed.
 */
#include "framework/PRenderBackEnd.h"

namespace Ruviv {

namespace {

const PRenderBackEnd* installedBackEnd = nullptr;

} // namespace

void setRenderBackEnd(const PRenderBackEnd* backEnd)
{
    installedBackEnd = backEnd;
}

const PRenderBackEnd* getRenderBackEnd()
{
    return installedBackEnd;
}

} // namespace Ruviv
