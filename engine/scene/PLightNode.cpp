/*
 * Implements a scene light: its file format, its cloning and a search for the lights nearest to a
 * point. One attribute table and one name table serve both load and save, so the two directions
 * stay in step. Load, save and clone each handle the light's own values and leave transform,
 * bounds and children to PNode. The nearest-light search is static and works only on the arrays
 * its caller passes in.
 */
#include "scene/PLightNode.h"

#include "base/PPrint.h"
#include "core/PParser.h"
#include "scene/PRootNode.h"

#include <cfloat>

namespace Ruviv {

using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// The attribute table below hands the addresses of these ids to the class descriptor; load and
// save then name attributes by id rather than by text.
uint32_t typeAttributeId = 0;
uint32_t colorAttributeId = 0;
uint32_t attenuationAttributeId = 0;
uint32_t innerConeAngleAttributeId = 0;
uint32_t outerConeAngleAttributeId = 0;

const PAttributeDescriptor kLightAttributes[] = {
    {"type", &typeAttributeId, PAttributeType::String},
    {"color", &colorAttributeId, PAttributeType::Float4},
    {"attenuation", &attenuationAttributeId, PAttributeType::Float3},
    {"innerConeAngle", &innerConeAngleAttributeId, PAttributeType::Float},
    {"outerConeAngle", &outerConeAngleAttributeId, PAttributeType::Float},
};

// The terminator's value marks a name that is not one of the four kinds.
constexpr int32_t kUnknownType = -1;

// Searched by name in load and by value in getTypeName; the entry with the null name ends the
// table, so new kinds go before it.
const PEnumEntry kLightTypeNames[] = {
    {"point", static_cast<int32_t>(PLightType::Point)},
    {"directional", static_cast<int32_t>(PLightType::Directional)},
    {"ambient", static_cast<int32_t>(PLightType::Ambient)},
    {"spot", static_cast<int32_t>(PLightType::Spot)},
    {nullptr, kUnknownType},
};

} // namespace

// The link to PNode's descriptor is what lets a light element pass as a child node when a parent
// loads its children.
PClassDescriptor PLightNode::classDescriptor("LIGHTNODE", &createInstance<PLightNode>, &PNode::classDescriptor,
                                             kLightAttributes,
                                             sizeof(kLightAttributes) / sizeof(kLightAttributes[0]));

PLightNode::PLightNode(PDatabase* database, const char* name) : PNode(database, name) {}

PLightNode::~PLightNode()
{
    // This must happen here, while the parent chain is intact: PNode's destructor detaches the
    // node afterwards. The walk goes on past the first root because roots can be nested.
    for (PNode* ancestor = getParent(); ancestor != nullptr; ancestor = ancestor->getParent()) {
        if (ancestor->isA(&PRootNode::classDescriptor)) {
            // Not listed (the root may have dropped it already) answers 5, which is fine here.
            (void)static_cast<PRootNode*>(ancestor)->removeLight(this);
        }
    }
}

PLightType PLightNode::setType(PLightType value)
{
    const PLightType previous = type;
    type = value;
    return previous;
}

const char* PLightNode::getTypeName(PLightType value)
{
    return enumNameFromValue(kLightTypeNames, static_cast<int32_t>(value));
}

void PLightNode::selectNearestLights(const Point3& point, uint32_t maxCount, uint32_t count, PNode* const* lights,
                                     PNode** outLights, float* outDistances)
{
    // Filling every slot with the largest float lets the search below treat a free slot as farther
    // than a light at any smaller distance.
    for (uint32_t i = 0; i < maxCount; ++i) {
        outLights[i] = nullptr;
        outDistances[i] = FLT_MAX;
    }
    if (count <= maxCount) {
        for (uint32_t i = 0; i < count; ++i) {
            outLights[i] = lights[i];
        }
        return;
    }
    for (uint32_t l = 0; l < count; ++l) {
        const float d = distSqr(point, Point3(lights[l]->getGlobalMatrix().getTranslation()));
        uint32_t slot = 0;
        // The negated test steps past equal distances, which keeps the earlier light in front. A
        // NaN or infinite distance runs to the end, so that light is skipped.
        while (slot < maxCount && !(outDistances[slot] > d)) {
            ++slot;
        }
        if (slot == maxCount) {
            continue;
        }
        // Shifting from the back copies each entry before it is overwritten, and the farthest
        // drops out. With maxCount 2, distances {4, 9} and d = 1, slot is 0 and the result is {1,
        // 4}.
        for (uint32_t k = maxCount - 1; k > slot; --k) {
            outLights[k] = outLights[k - 1];
            outDistances[k] = outDistances[k - 1];
        }
        outLights[slot] = lights[l];
        outDistances[slot] = d;
    }
}

PResult PLightNode::load(PParser& parser)
{
    // Every value is read before the node's load moves the parser off this element.
    const char* typeName = nullptr;
    (void)parser.readStringAttribute(typeAttributeId, typeName);
    const int32_t typeValue = enumValueFromName(kLightTypeNames, typeName);
    if (typeValue == kUnknownType) {
        printf("PLightNode::load : missing or unknown light type\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    // Both required attributes are checked before any member is written, so either early return
    // leaves the light's values as they were.
    float colorValues[4] = {};
    if (!parser.getAttributeValue(colorAttributeId, colorValues)) {
        printf("PLightNode::load : missing attribute color\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    // Starts from the present attenuation because the result of the read is ignored: with no such
    // attribute, a zeroed array would replace the default (1, 0, 0).
    float attenuationValues[3] = {attenuation.getX(), attenuation.getY(), attenuation.getZ()};
    (void)parser.getAttributeValue(attenuationAttributeId, attenuationValues);
    (void)parser.getAttributeValue(innerConeAngleAttributeId, &innerConeAngle);
    (void)parser.getAttributeValue(outerConeAngleAttributeId, &outerConeAngle);
    type = static_cast<PLightType>(typeValue);
    color = Vector4(colorValues[0], colorValues[1], colorValues[2], colorValues[3]);
    attenuation = Vector3(attenuationValues[0], attenuationValues[1], attenuationValues[2]);
    return PNode::load(parser);
}

PResult PLightNode::save(PParser& parser)
{
    const float colorValues[4] = {color.getX(), color.getY(), color.getZ(), color.getW()};
    const float attenuationValues[3] = {attenuation.getX(), attenuation.getY(), attenuation.getZ()};
    // The light's attributes come first because PNode::save goes on to write child elements.
    PResult result = parser.setAttributeValue(typeAttributeId, PAttributeType::String, getTypeName(type));
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(colorAttributeId, PAttributeType::Float4, colorValues);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(attenuationAttributeId, PAttributeType::Float3, attenuationValues);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(innerConeAngleAttributeId, PAttributeType::Float, &innerConeAngle);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(outerConeAngleAttributeId, PAttributeType::Float, &outerConeAngle);
    }
    return result == PE_RESULT_NO_ERROR ? PNode::save(parser) : result;
}

PResult PLightNode::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    // This copies the whole subtree too; if it fails, the clone's light values have not been set
    // yet.
    PResult result = PNode::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* light = static_cast<PLightNode*>(clone);
    light->type = type;
    light->color = color;
    light->attenuation = attenuation;
    light->innerConeAngle = innerConeAngle;
    light->outerConeAngle = outerConeAngle;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
