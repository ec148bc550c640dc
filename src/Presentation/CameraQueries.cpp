/*
 * Keeps one installed implementation for each of the camera's three seams and hands it out on
 * request. The setters only store a pointer in a file-local holder; the getters go through the
 * holder, which reports an empty seam to the log. The default settings serve where no level
 * answers.
 */
#include "Presentation/CameraQueries.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"

#include <string>

namespace {

// One installed implementation and whether its absence has been logged.
template <class Seam> struct SeamHolder
{
    const Seam* installed = nullptr;
    // Not cleared by the setters, so a seam emptied again after its message was logged stays
    // quiet.
    bool emptyLogged = false;

    const Seam* get(const char* seamName)
    {
        if (installed == nullptr && !emptyLogged) {
            emptyLogged = true;
            Log::write(std::string("Camera: no ") + seamName + " yet; the camera goes without");
        }
        return installed;
    }
};

SeamHolder<CameraClientServices> clientServices;
SeamHolder<CameraLevelServices> levelServices;
SeamHolder<CameraGameQueries> gameQueries;

} // namespace

CameraSettings defaultCameraSettings()
{
    CameraSettings settings;
    settings.y = CAMERA_Y_CENTER;
    return settings;
}

void setCameraClientServices(const CameraClientServices* services)
{
    clientServices.installed = services;
}

void setCameraLevelServices(const CameraLevelServices* services)
{
    levelServices.installed = services;
}

void setCameraGameQueries(const CameraGameQueries* queries)
{
    gameQueries.installed = queries;
}

const CameraClientServices* getCameraClientServices()
{
    return clientServices.get("client services");
}

const CameraLevelServices* getCameraLevelServices()
{
    return levelServices.get("level services");
}

const CameraGameQueries* getCameraGameQueries()
{
    return gameQueries.get("in-game state queries");
}
