/*
 * Overrides the float members of an eye shape from a document element. A table pairs each child's
 * name with a pointer to the member it sets, and one loop applies the table to a copy of the base
 * shape, so the caller's base is not changed.
 */
#include "Client/EyeShapeElement.h"

#include "Foundation/XMLFile.h"

namespace {

// The member pointer is typed to float, so another float setting needs just one more row in the
// table, while the swatches cannot be listed here.
struct EyeShapeChild
{
    const char* name;
    float EyeShape::*member;
};

// In the order the children are looked up, which decides what a document failing part-way keeps.
constexpr EyeShapeChild kChildren[] = {
    {"Anomaly_Left_Height", &EyeShape::anomalyLeftHeight},
    {"Anomaly_Left_Offset_X", &EyeShape::anomalyLeftOffsetX},
    {"Anomaly_Left_Offset_Y", &EyeShape::anomalyLeftOffsetY},
    {"Anomaly_Left_Width", &EyeShape::anomalyLeftWidth},
    {"Anomaly_Right_Height", &EyeShape::anomalyRightHeight},
    {"Anomaly_Right_Offset_X", &EyeShape::anomalyRightOffsetX},
    {"Anomaly_Right_Offset_Y", &EyeShape::anomalyRightOffsetY},
    {"Anomaly_Right_Width", &EyeShape::anomalyRightWidth},
    {"Height", &EyeShape::height},
    {"Width", &EyeShape::width},
    {"Max_Down_Angle", &EyeShape::maxDownAngle},
    {"Max_Up_Angle", &EyeShape::maxUpAngle},
    {"Stance_Offset_Focused_X", &EyeShape::stanceOffsetFocusedX},
    {"Stance_Offset_X", &EyeShape::stanceOffsetX},
    {"Stance_Offset_Y", &EyeShape::stanceOffsetY},
    {"Stance_Width", &EyeShape::stanceWidth},
    {"Center_Offset_X", &EyeShape::centerOffsetX},
    {"Center_Offset_Y", &EyeShape::centerOffsetY},
};

} // namespace

EyeShape readEyeShapeElement(XMLFile& document, const EyeShape& base)
{
    EyeShape shape = base;
    for (const EyeShapeChild& child : kChildren) {
        // Asking first keeps an absent child from being read, so its member stays at the base
        // value.
        if (document.hasChild(child.name)) {
            shape.*child.member = document.getChildFloat(child.name);
        }
    }
    return shape;
}
