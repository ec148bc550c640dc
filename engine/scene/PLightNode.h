#pragma once

#include "scene/PNode.h"

#include <cstdint>

namespace Ruviv {

// The kinds of light source, by their file names "point", "directional", "ambient" and "spot".
enum class PLightType : int32_t {
    Point = 0,
    Directional = 1,
    Ambient = 2,
    Spot = 3,
};

// A light source in a scene: colour, attenuation, kind and cone angles; its position and direction
// come from its global matrix. Root nodes list the lights below them and hand the enabled ones to
// the render walks in the traversal context. Main thread, like every node.
class PLightNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;

    // A point light of colour (0.5, 0.5, 0.5, 0.5), attenuation (1, 0, 0), inner cone angle 0 and
    // outer cone angle 45.
    PLightNode(PDatabase* database, const char* name);
    // Leaves the light list of every root node above it.
    ~PLightNode() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    PLightType getLightType() const { return type; }
    // Stores the type and answers the previous one.
    PLightType setType(PLightType value);
    const Vectormath::Aos::Vector4& getColor() const { return color; }
    void setColor(const Vectormath::Aos::Vector4& value) { color = value; }
    // Constant, linear and quadratic attenuation factors.
    const Vectormath::Aos::Vector3& getAttenuation() const { return attenuation; }
    void setAttenuation(const Vectormath::Aos::Vector3& value) { attenuation = value; }
    // Cone angles of a spot light, in degrees.
    float getInnerConeAngle() const { return innerConeAngle; }
    void setInnerConeAngle(float degrees) { innerConeAngle = degrees; }
    float getOuterConeAngle() const { return outerConeAngle; }
    void setOuterConeAngle(float degrees) { outerConeAngle = degrees; }

    // The name of a type value in files; "UNKNOWN" for a value outside the four kinds.
    static const char* getTypeName(PLightType value);

    // Picks the maxCount lights (light nodes, as a traversal context lists them) nearest to a
    // world-space point, by the squared distance to the translation of each light's global matrix:
    // outLights[0..maxCount) gets them nearest first (an earlier light before a later one at equal
    // distance), outDistances their squared distances; unused entries are null with the largest
    // float. When count <= maxCount the lights are copied in their given order and every distance
    // stays at the largest float.
    static void selectNearestLights(const Vectormath::Aos::Point3& point, uint32_t maxCount, uint32_t count,
                                    PNode* const* lights, PNode** outLights, float* outDistances);

    // Reads "type" (required, one of the four names), "color" (required), "attenuation",
    // "innerConeAngle" and "outerConeAngle", then the node's part. PE_RESULT_CORRUPT_DATA for a missing
    // or unknown type or a missing colour.
    [[nodiscard]] PResult load(PParser& parser) override;
    // Writes the five values (the type by name), then the node's part.
    [[nodiscard]] PResult save(PParser& parser) override;
    // The node's copy, then type, colour, attenuation and the cone angles.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    Vectormath::Aos::Vector4 color{0.5f, 0.5f, 0.5f, 0.5f};
    Vectormath::Aos::Vector3 attenuation{1.0f, 0.0f, 0.0f};
    PLightType type = PLightType::Point;
    float innerConeAngle = 0.0f;
    float outerConeAngle = 45.0f;
};

} // namespace Ruviv
