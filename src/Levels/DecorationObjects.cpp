#include "Levels/DecorationObjects.h"

#include "Levels/DecorationSets.h"

#include "Foundation/StringUtils.h"

DecorationObject::DecorationObject(const DecorationSettings& settings, std::string modelName)
    : settings(settings), modelName(toLowerCase(modelName)), parallaxSpeed(settings.parallaxSpeed),
      homeX(settings.position.x + settings.size.x / 2.0f), currentX(homeX), mirrored(settings.mirror)
{
}

void DecorationObjects::add(const DecorationSettings& settings)
{
    const std::string modelName = getDecorationModelName(settings.imageName, settings.tileIndex);
    if (!modelName.empty()) {
        addNamed(settings, modelName);
    }
}

void DecorationObjects::addNamed(const DecorationSettings& settings, const std::string& modelName)
{
    objects.push_back(std::make_unique<DecorationObject>(settings, modelName));
}
