/*
 * Turns a COLLADA camera or light into an engine node. Each visit creates a uniquely named node,
 * records it with setCreated, attaches it to the parent and then fills it from the element's
 * common technique. Last, it gives the loader the animated targets that tie the element to the
 * node by name. An error returned after the node is attached leaves it attached, but without those
 * targets.
 */
#include "collada/dom/daeContent.h"
#include "collada/dom/domAny.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaAnimations.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PInstanceVisitors.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Ruviv {

namespace {

// A missing element gives the fallback, so callers that want to keep the node's own value test for
// null first.
float scalar(const daeElementWithStaticContent<float, 1>* element, float fallback)
{
    return element != nullptr ? element->getValues()[0] : fallback;
}

// The target name joins "#", the node's name and the member: a node "cam1" with "#YFov" gives
// "#cam1#YFov". The node's name is the unique one, which may differ from the element's, so it must
// be final before this runs.
void appendTarget(PColladaLoader1_4& loader, daeElement& element, const PNode& node, const char* member,
                  const char* type, colladaValueReader reader)
{
    colladaAnimatedTarget target;
    target.element = &element;
    target.databaseId = loader.getDatabase()->getId();
    target.targetName = std::string("#") + node.getName() + member;
    target.targetType = PAnimationChannelType::find(type);
    target.reader = reader;
    loader.appendAnimatedTarget(std::move(target));
}

// The "penumbra_angle" of the first FCOLLADA technique of the light's extras that has one; 0
// without.
float penumbraAngle(const domLight& light)
{
    for (uint32_t e = 0; e < light.extra.getCount(); ++e) {
        const domExtra* extra = light.extra.get(e);
        for (uint32_t t = 0; extra != nullptr && t < extra->technique.getCount(); ++t) {
            const domTechnique* technique = extra->technique.get(t);
            if (technique == nullptr || std::strcmp(technique->profile.get(), "FCOLLADA") != 0) {
                continue;
            }
            for (uint32_t c = 0; c < technique->getChildCount(); ++c) {
                const daeElement* child = technique->getChild(c);
                if (std::strcmp(child->getElementName(), "penumbra_angle") == 0) {
                    // The first child of this name settles the answer: if it is not a domAny the
                    // result is 0 and later techniques are not tried.
                    const auto* any = daeCast<domAny>(child);
                    return any != nullptr ? colladaFloat(any->getContent()) : 0.0f;
                }
            }
        }
    }
    return 0.0f;
}

// Without a color element the node keeps the color it has.
void setColor(PLightNode& node, const domColor* color)
{
    if (color != nullptr) {
        const float* rgb = color->getValues();
        node.setColor(Vectormath::Aos::Vector4(rgb[0], rgb[1], rgb[2], 1.0f));
    }
}

// The fallbacks 1, 0, 0 mean a constant factor alone, with no falloff over distance.
void setAttenuation(PLightNode& node, const daeElementLight& light)
{
    node.setAttenuation(Vectormath::Aos::Vector3(scalar(light.constantAttenuation, 1.0f),
                                                 scalar(light.linearAttenuation, 0.0f),
                                                 scalar(light.quadraticAttenuation, 0.0f)));
}

} // namespace

PResult PInstanceCreator::visitCamera(domCamera& camera)
{
    // Tested before the node is made, so a camera without a common technique creates nothing.
    const domCommonTechnique* technique = camera.optics != nullptr ? camera.optics->techniqueCommon : nullptr;
    if (technique == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    PDatabase* database = loader.getDatabase();
    PCameraNode* node =
        loader.createCameraNode(database, PUniqueName(database, "%s", baseName(camera)).c_str());
    setCreated(node);
    // A null node is not reported as an error; the visit just ends, with null recorded as the
    // created node.
    if (node == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    appendToParent(*node);
    if (const domOrthographic* orthographic = technique->orthographic) {
        node->setIsPerspective(false);
        if (orthographic->znear != nullptr) {
            node->setNearPlane(scalar(orthographic->znear, 0.0f));
        }
        if (orthographic->zfar != nullptr) {
            node->setFarPlane(scalar(orthographic->zfar, 0.0f));
        }
        // The magnifications are half extents, and a missing ymag copies xmag: xmag 5 alone gives
        // a view from -5 to 5 both ways.
        const float halfWidth = scalar(orthographic->xmag, 1.0f);
        const float halfHeight = scalar(orthographic->ymag, halfWidth);
        node->setOrthographic(-halfWidth, halfWidth, -halfHeight, halfHeight);
    } else if (const domPerspective* perspective = technique->perspective) {
        node->setIsPerspective(true);
        if (perspective->yfov != nullptr) {
            node->setFOV(scalar(perspective->yfov, 0.0f));
        } else if (perspective->xfov != nullptr && perspective->aspectRatio != nullptr) {
            // The horizontal angle and the width over height give the vertical angle (degrees).
            const double aspect = scalar(perspective->aspectRatio, 0.0f);
            const double halfX = scalar(perspective->xfov, 0.0f) * 3.14159265358979323846 / 360.0;
            // Half angles are used because the tangents, not the angles, scale with the aspect:
            // xfov 90 and aspect 4/3 give tan 45 / 1.333 = 0.75, hence a yfov of about 73.74
            // degrees.
            const double yfov = std::atan(std::tan(halfX) / aspect) * 360.0 / 3.14159265358979323846;
            // An aspect of 0 must be tested by itself: the division gives infinity, whose
            // arctangent still yields a finite 180 degrees. When a test fails the node keeps its
            // own field of view.
            if (aspect > 0.0 && std::isfinite(yfov) && yfov > 0.0) {
                node->setFOV(static_cast<float>(yfov));
            }
        }
        if (perspective->znear != nullptr) {
            node->setNearPlane(scalar(perspective->znear, 0.0f));
        }
        if (perspective->zfar != nullptr) {
            node->setFarPlane(scalar(perspective->zfar, 0.0f));
        }
    } else {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    // Reached by both projection kinds, so an orthographic camera gets the same three targets.
    appendTarget(loader, camera, *node, "#YFov", "CameraFov", readUserAttributeValue);
    appendTarget(loader, camera, *node, "#ZNear", "CameraZNear", readUserAttributeValue);
    appendTarget(loader, camera, *node, "#ZFar", "CameraZFar", readUserAttributeValue);
    return PE_RESULT_NO_ERROR;
}

PResult PInstanceCreator::visitLight(domLight& light)
{
    PDatabase* database = loader.getDatabase();
    PLightNode* node = loader.createLightNode(database, PUniqueName(database, "%s", baseName(light)).c_str());
    setCreated(node);
    if (node == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    appendToParent(*node);
    // Recorded before the technique is examined, so the element knows its node even when the visit
    // then fails.
    light.lightNodes.push_back(node);
    const domCommonTechnique* technique = light.techniqueCommon;
    if (technique == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    if (technique->point != nullptr) {
        (void)node->setType(PLightType::Point);
        setColor(*node, technique->point->color);
        setAttenuation(*node, *technique->point);
    } else if (technique->directional != nullptr) {
        (void)node->setType(PLightType::Directional);
        setColor(*node, technique->directional->color);
    } else if (technique->ambient != nullptr) {
        (void)node->setType(PLightType::Ambient);
        setColor(*node, technique->ambient->color);
    } else if (const domSpot* spot = technique->spot) {
        (void)node->setType(PLightType::Spot);
        setColor(*node, spot->color);
        setAttenuation(*node, *spot);
        if (spot->falloffAngle != nullptr) {
            // The penumbra is spread evenly about the falloff angle: 45 with a penumbra of 5 gives
            // cones of 40 and 50. Taking its absolute value keeps the inner cone from exceeding
            // the outer one. Without a falloff angle both cones stay as the node has them.
            const float angle = scalar(spot->falloffAngle, 0.0f);
            const float penumbra = std::fabs(penumbraAngle(light));
            node->setInnerConeAngle(angle - penumbra);
            node->setOuterConeAngle(angle + penumbra);
        }
    } else {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    appendTarget(loader, light, *node, "#Color", "LightColor", readLightColorValue);
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
