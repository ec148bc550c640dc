/*
 * Chooses the lights nearest a node and loads them into GL's fixed-function light slots. The
 * node's bounds give a world-space point, the light node class ranks the scene lights against it,
 * and the loop turns each chosen light into GL calls by its type. Ambient lights are summed on the
 * way and sent once at the end.
 */
#include "render/gl/PCoreGLLights.h"

#include "scene/PLightNode.h"
#include "scene/PNode.h"

#include <GL/gl.h>

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t kMaximumLights = 8;

void lightVector(GLenum light, GLenum pname, const Vector4& v)
{
    const float values[4] = {v.getX(), v.getY(), v.getZ(), v.getW()};
    glLightfv(light, pname, values);
}

void attenuate(GLenum light, const Vector3& attenuation)
{
    glLightf(light, GL_CONSTANT_ATTENUATION, attenuation.getX());
    glLightf(light, GL_LINEAR_ATTENUATION, attenuation.getY());
    glLightf(light, GL_QUADRATIC_ATTENUATION, attenuation.getZ());
}

} // namespace

void applyNearestLights(const PNode* node, PNode* const* lights, uint32_t count, uint32_t lightCount)
{
    // Caps the count at the size of the two arrays below: a request for 12 lights is handled as 8.
    lightCount = lightCount < kMaximumLights ? lightCount : kMaximumLights;
    PNode* chosen[kMaximumLights] = {};
    float distances[kMaximumLights] = {};
    if (node != nullptr && lights != nullptr && count != 0) {
        // Bounds from (0,0,0) to (2,4,6) give the centre (1,2,3), which the global matrix then
        // moves into world space, where the lights are.
        const Point3 centre((Vector3(node->getBoundsMinimum()) + Vector3(node->getBoundsMaximum())) * 0.5f);
        const Point3 point(node->getGlobalMatrix() * centre);
        PLightNode::selectNearestLights(point, lightCount, count, lights, chosen, distances);
    }
    const Matrix4 toObject =
        node != nullptr ? Vectormath::Aos::inverse(node->getGlobalMatrix()) : Matrix4::identity();
    // Starts at zero, so with no ambient light chosen the call after the loop sets the global
    // ambient to black, not GL's default grey.
    Vector4 ambient(0.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t k = 0; k < lightCount; ++k) {
        // Slots left unfilled are null, and the cast below relies on the class test.
        if (chosen[k] == nullptr || !chosen[k]->isA(&PLightNode::classDescriptor)) {
            continue;
        }
        const auto* light = static_cast<const PLightNode*>(chosen[k]);
        const GLenum id = GL_LIGHT0 + k;
        const Matrix4& world = light->getGlobalMatrix();
        // Column 2 of a light's global matrix is its direction, column 3 its position.
        const Vector4 position = toObject * world.getCol3();
        // With w at 0 the translation in toObject drops out and just the rotation and scale act.
        const Vector4 direction = toObject * Vector4(world.getCol2().getXYZ(), 0.0f);
        switch (light->getLightType()) {
        case PLightType::Point:
            lightVector(id, GL_DIFFUSE, light->getColor());
            lightVector(id, GL_SPECULAR, light->getColor());
            lightVector(id, GL_POSITION, position);
            attenuate(id, light->getAttenuation());
            glEnable(id);
            break;
        case PLightType::Directional:
            lightVector(id, GL_DIFFUSE, light->getColor());
            lightVector(id, GL_SPECULAR, light->getColor());
            // A w of 0 tells GL the light is infinitely far away; GL applies no distance
            // attenuation to such a light, so none is sent.
            lightVector(id, GL_POSITION, Vector4(direction.getXYZ(), 0.0f));
            glEnable(id);
            break;
        case PLightType::Ambient:
            // An ambient light uses up one of the lightCount places, though its GL light is
            // switched off.
            ambient += light->getColor();
            glDisable(id);
            break;
        case PLightType::Spot:
            lightVector(id, GL_DIFFUSE, light->getColor());
            lightVector(id, GL_SPECULAR, light->getColor());
            lightVector(id, GL_POSITION, position);
            {
                const float spot[3] = {direction.getX(), direction.getY(), direction.getZ()};
                glLightfv(id, GL_SPOT_DIRECTION, spot);
            }
            attenuate(id, light->getAttenuation());
            glLightf(id, GL_SPOT_EXPONENT, 1.0f);
            glLightf(id, GL_SPOT_CUTOFF, light->getOuterConeAngle());
            glEnable(id);
            break;
        default:
            glDisable(id);
            break;
        }
    }
    const float sum[4] = {ambient.getX(), ambient.getY(), ambient.getZ(), ambient.getW()};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, sum);
}

} // namespace Ruviv
