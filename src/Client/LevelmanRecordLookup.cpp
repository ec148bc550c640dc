/*
 * Copies one level-man record out of the settings documents into the plain form the server side
 * uses. The content catalogue supplies the document, and eyeShapeMessageValues flattens the eye
 * shape for both the found and the default record.
 */
#include "Client/LevelmanRecordLookup.h"

#include "Client/LevelmanSettings.h"
#include "Presentation/ContentManager.h"

std::array<float, LevelManRecord::kEyeShapeValues> eyeShapeMessageValues(const EyeShape& shape)
{
    // The order is the contract with whoever reads the array. A value left out would still
    // compile, shifting those after it and leaving a 0 at the end.
    return {shape.anomalyLeftHeight,
            shape.anomalyLeftOffsetX,
            shape.anomalyLeftOffsetY,
            shape.anomalyLeftWidth,
            shape.anomalyRightHeight,
            shape.anomalyRightOffsetX,
            shape.anomalyRightOffsetY,
            shape.anomalyRightWidth,
            shape.centerOffsetX,
            shape.centerOffsetY,
            shape.height,
            shape.maxDownAngle,
            shape.maxUpAngle,
            shape.stanceOffsetFocusedX,
            shape.stanceOffsetX,
            shape.stanceOffsetY,
            shape.stanceWidth,
            shape.width};
}

bool findLevelmanRecord(const std::string& settingsName, const std::string& recordName,
                        LevelManRecord& record)
{
    const LevelmanSettings* settings = ContentManager::getInstance().getLevelManSettings(settingsName);
    if (settings == nullptr) {
        return false;
    }
    // Asked first because the getters below would log a missing name and answer with defaults,
    // which could not be told from a real record.
    if (!settings->hasRecord(recordName)) {
        record = LevelManRecord();
        record.eyeShape = eyeShapeMessageValues(EyeShape::makeLevelMan());
        return false;
    }
    record.size = settings->getBox(recordName).getSize();
    record.mass = settings->getMass(recordName);
    record.horizontalOffset = settings->getHorizontalOffset(recordName);
    record.eyeShape = eyeShapeMessageValues(settings->getEyeShape(recordName));
    return true;
}
