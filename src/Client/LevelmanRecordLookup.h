#pragma once

#include "Client/EyeShape.h"
#include "Presentation/LevelManRecord.h"

#include <array>
#include <string>

// The eye shape's values in the order the level man's state message carries them.
std::array<float, LevelManRecord::kEyeShapeValues> eyeShapeMessageValues(const EyeShape& shape);

// The server side's view of a record of the level-man settings documents, read through the content
// catalogue: false when the document lacks the record, which then holds the default body (box 0,
// mass 0, offset 0) with the level man's default eyes; false, record left alone, while the catalogue
// has no such document. Main thread only.
bool findLevelmanRecord(const std::string& settingsName, const std::string& recordName,
                        LevelManRecord& record);
