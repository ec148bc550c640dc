/*
 * Keeps one query in a function-local static, created on first use; an empty query gives false and
 * leaves the view unwritten.
 */
#include "Application/SoundCamera.h"

#include <utility>

namespace {

SoundCameraQuery& cameraQuery()
{
    static SoundCameraQuery query;
    return query;
}

} // namespace

void setSoundCameraQuery(SoundCameraQuery query)
{
    cameraQuery() = std::move(query);
}

bool getSoundCameraView(SoundCameraView& view)
{
    const SoundCameraQuery& query = cameraQuery();
    return query && query(view);
}
