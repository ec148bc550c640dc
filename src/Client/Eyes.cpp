/*
 * Draws a pair of eyes as one flat geometry node and moves it with its owner. Construction builds
 * the quads twice, with open and with closed texture coordinates, and adds the open version to the
 * top scene. From then on open and close rewrite the coordinates in the node's render stream,
 * while update sets the node's matrix, through place normally and through slide while a pan runs.
 * Owner positions and look targets arrive with y growing downwards; bones and the node use y up,
 * so y is negated where the two meet.
 */
#include "Client/Eyes.h"

#include "Client/Client.h"
#include "Client/EyeOwner.h"
#include "Client/PTraversalFindNodeByType.h"

#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/Log.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/FindBoneWithName.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"

#include "render/PRenderInstance.h"
#include "render/PRenderNode.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint32_t kClampToEdge = 2;

// (u, v) of the corners top-left, top-right, bottom-right, bottom-left of each of an eye's three
// quads, top being the side towards the upper cap. The left half of the sheet holds the open eye (its
// cap in the upper half, the body below), the right half the closed lid; a closed eye's caps collapse
// onto one transparent texel.
constexpr float kOpenCoords[3][8] = {
    {0.02f, 1.0f, 0.48f, 1.0f, 0.48f, 0.5f, 0.02f, 0.5f},
    {0.02f, 0.5f, 0.48f, 0.5f, 0.48f, 0.0f, 0.02f, 0.0f},
    {0.02f, 0.5f, 0.48f, 0.5f, 0.48f, 1.0f, 0.02f, 1.0f},
};
constexpr float kClosedCoords[3][8] = {
    {0.98f, 1.0f, 0.98f, 1.0f, 0.98f, 1.0f, 0.98f, 1.0f},
    {0.52f, 0.8f, 0.98f, 0.8f, 0.98f, 0.0f, 0.52f, 0.0f},
    {0.98f, 1.0f, 0.98f, 1.0f, 0.98f, 1.0f, 0.98f, 1.0f},
};
// An anime eye is a single quad, so one set of four corners is enough for each state.
constexpr float kAnimeOpenCoords[8] = {0.0f, 1.0f, 0.48f, 1.0f, 0.48f, 0.0f, 0.0f, 0.0f};
constexpr float kAnimeClosedCoords[8] = {0.48f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.48f, 0.0f};

bool isAnimeMode()
{
    return isDebugSwitchOn(DEBUGGING_ANIME_MODE);
}

// The order must match buildQuads: eye by eye, and within an eye the upper cap, the body and the
// lower cap. Two eyes of three quads with 8 floats each give 48 floats; anime mode gives 2 * 1 * 8
// = 16.
void setTexCoords(SceneGeometry& geometry, bool open, bool animeMode)
{
    geometry.texCoords.clear();
    const size_t quadsPerEye = animeMode ? 1 : 3;
    for (size_t eye = 0; eye < 2; ++eye) {
        for (size_t quad = 0; quad < quadsPerEye; ++quad) {
            const float* coords = animeMode ? (open ? kAnimeOpenCoords : kAnimeClosedCoords)
                                            : (open ? kOpenCoords[quad] : kClosedCoords[quad]);
            geometry.texCoords.insert(geometry.texCoords.end(), coords, coords + 8);
        }
    }
}

Ruviv::PNode* findBone(Ruviv::PNode* root, const std::string& name)
{
    if (root == nullptr) {
        return nullptr;
    }
    FindBoneWithName find(name);
    (void)find.traverseFrom(root, nullptr);
    return find.getFound();
}

int32_t signOf(float v)
{
    return (v > 0.0f) - (v < 0.0f);
}

int32_t signOf(int32_t v)
{
    return (v > 0) - (v < 0);
}

Vector3 translationOf(Ruviv::PNode* bone)
{
    return bone->getGlobalMatrix().getTranslation();
}

Matrix4 flip(bool x, bool y)
{
    Matrix4 m = Matrix4::identity();
    if (x) {
        m.setElem(0, 0, -1.0f);
    }
    if (y) {
        m.setElem(1, 1, -1.0f);
    }
    return m;
}

} // namespace

// The bones are looked up once, here, so the skeleton under rootNode must outlive the eyes. A bone
// that stays null is allowed: place has a fallback for each of them.
Eyes::Eyes(EyeOwner* owner, Ruviv::PNode* rootNode, const std::string& eyeBoneName,
           const std::string& upBoneName, const std::string& hipBoneName, const std::string& spineBoneName,
           EyeShape shape, int32_t centerOffsetSign, int32_t drawOrder, bool specialShader,
           int32_t shaderVariant)
    : owner(owner), rootNode(rootNode), eyeBone(findBone(rootNode, eyeBoneName)),
      upBone(findBone(rootNode, upBoneName)), hipBone(findBone(rootNode, hipBoneName)),
      spineBone(findBone(rootNode, spineBoneName))
{
    const float baseDepth = rootNode != nullptr ? rootNode->getLocalMatrix().getTranslation().getZ() : 0.0f;
    build(shape, baseDepth, centerOffsetSign, drawOrder, specialShader, shaderVariant);
}

// For an owner without a skeleton: the caller passes the base depth that the other constructor
// reads from the root node.
Eyes::Eyes(EyeOwner* owner, EyeShape shape, float baseDepth, int32_t centerOffsetSign, int32_t drawOrder,
           bool specialShader, int32_t shaderVariant)
    : owner(owner)
{
    build(shape, baseDepth, centerOffsetSign, drawOrder, specialShader, shaderVariant);
}

// build creates the palette controller with new and nothing else here deletes it, so the eyes own
// it along with the node.
Eyes::~Eyes()
{
    destroyGeometryNode(node);
    delete paletteController;
}

void Eyes::build(EyeShape shape, float baseDepth, int32_t centerOffsetSign, int32_t drawOrder,
                 bool specialShader, int32_t shaderVariant)
{
    stanceOffsetFocusedX = shape.stanceOffsetFocusedX;
    maxUpAngle = shape.maxUpAngle;
    maxDownAngle = shape.maxDownAngle;
    stanceOffsetX = shape.stanceOffsetX;
    // A centerOffsetSign of -1 turns the pivot offset to the opposite side in both x and y.
    centerOffset = Vector3(shape.centerOffsetX, shape.centerOffsetY, 0.0f) * float(centerOffsetSign);
    depth = baseDepth + Eyes::kDepthInFront;
    // Read once, so that the quads, their coordinates and the texture agree. Later changes of the
    // switch do not affect this pair, since open and close use the geometries stored here.
    const bool animeMode = isAnimeMode();
    if (animeMode) {
        shape.width *= DEBUGGING_ANIME_MODE_SIZE_MODIFIER;
        shape.height *= DEBUGGING_ANIME_MODE_SIZE_MODIFIER;
    }
    // Both geometries come from the same quads and differ only in texture coordinates, which is
    // what lets open and close leave the vertex positions alone.
    const std::vector<Rectanglef> quads = buildQuads(shape, animeMode);
    openGeometry.fromRectangles(quads, 0.0f);
    closedGeometry.fromRectangles(quads, 0.0f);
    setTexCoords(openGeometry, true, animeMode);
    setTexCoords(closedGeometry, false, animeMode);

    // A drawOrder of -1 selects the default eye layer. The layer is checked against the scene's
    // cameras below, so one without a camera gives eyes that update but are not drawn.
    const int32_t layer = drawOrder == -1 ? DRAW_ORDER_EYES : drawOrder;
    Scene* scene = Client::getInstance().getTopScene();
    if (scene != nullptr && layer >= 0 && size_t(layer) < scene->getCameras().size()) {
        node = scene->addGeometryAsNode(openGeometry, nullptr, layer);
    } else if (static bool logged = false; scene != nullptr && !logged) {
        // The flag is static, so the message appears once for the whole program and not for each
        // pair of eyes.
        logged = true;
        Log::write("Eyes: the top scene has no layer " + std::to_string(layer) + "; such eyes are not drawn");
    }
    if (node != nullptr) {
        Ruviv::PTexture* texture = scene->loadTexture(animeMode ? "manga_eye" : "eye_sheet", kClampToEdge);
        if (animeMode) {
            paletteController = new IgnorePaletteController(node, texture);
        } else {
            paletteController = new TwoColorPaletteController(
                node, texture, shape.eyeSwatch.x, shape.eyeSwatch.y, PALETTES_COORDINATE_TRANSPARANT_X,
                PALETTES_COORDINATE_TRANSPARANT_Y, shaderVariant, specialShader);
        }
    }
    // Places the pair before its first frame. This calls the owner's getFacing, getWorldSide and
    // getPosition, so an owner must be able to answer them before it creates its eyes.
    update(0.0f);
}

// Works in y-down coordinates around the eye point, with the two centres half a stance width to
// either side. For a width of 0.6 and a height of 0.7, centred on y = 0, the upper cap covers
// -0.65 to -0.35, the body -0.35 to 0.35 and the lower cap 0.35 to 0.65, so the whole eye is
// height + width = 1.3 tall.
std::vector<Rectanglef> Eyes::buildQuads(const EyeShape& shape, bool animeMode)
{
    const Vector2 stance(shape.stanceOffsetX, shape.stanceOffsetY);
    const Vector2 half(shape.stanceWidth / 2.0f, 0.0f);
    const struct
    {
        Vector2 centre;
        float width;
        float height;
    } eyes[2] = {
        {stance + Vector2(shape.anomalyLeftOffsetX, shape.anomalyLeftOffsetY) - half,
         shape.anomalyLeftWidth != -1.0f ? shape.anomalyLeftWidth : shape.width,
         shape.anomalyLeftHeight != -1.0f ? shape.anomalyLeftHeight : shape.height},
        {stance + Vector2(shape.anomalyRightOffsetX, shape.anomalyRightOffsetY) + half,
         shape.anomalyRightWidth != -1.0f ? shape.anomalyRightWidth : shape.width,
         shape.anomalyRightHeight != -1.0f ? shape.anomalyRightHeight : shape.height},
    };
    std::vector<Rectanglef> quads;
    for (const auto& eye : eyes) {
        const float w = eye.width;
        const float h = eye.height;
        const Vector2 c = eye.centre;
        if (animeMode) {
            quads.emplace_back(c + Vector2(-w / 2.0f, -h / 2.0f), Vector2(w, h));
            continue;
        }
        // Each cap is half as high as it is wide, which leaves room for a half circle.
        quads.emplace_back(c + Vector2(-w / 2.0f, -h / 2.0f - w / 2.0f), Vector2(w, w / 2.0f));
        quads.emplace_back(c + Vector2(-w / 2.0f, -h / 2.0f), Vector2(w, h));
        quads.emplace_back(c + Vector2(-w / 2.0f, h / 2.0f), Vector2(w, w / 2.0f));
    }
    return quads;
}

void Eyes::close()
{
    // Recorded even when there is no node to redraw.
    shownClosed = true;
    writeTexCoords(closedGeometry);
}

void Eyes::open()
{
    shownClosed = false;
    writeTexCoords(openGeometry);
}

// Changes the picture without rebuilding the node: it finds the visible render node, takes its
// first render instance and overwrites that instance's st stream. If a link in this chain is
// absent, it returns and the eyes keep their current look.
void Eyes::writeTexCoords(const SceneGeometry& coordinates)
{
    if (node == nullptr || node->renderNode == nullptr) {
        return;
    }
    Ruviv::PTraversalFindNodeByType find(&Ruviv::PVisibleRenderNode::classDescriptor);
    (void)find.traverse(node->renderNode, nullptr);
    const auto* visible = static_cast<const Ruviv::PVisibleRenderNode*>(find.getFound());
    const Ruviv::PRenderInstance* instance = visible != nullptr ? visible->getFirstRenderInstance() : nullptr;
    // The type is checked first because the static_cast below does no check of its own.
    if (instance == nullptr || !instance->getType()->isA(&Ruviv::PRenderStreamInstance::classDescriptor)) {
        return;
    }
    // The quads' data source holds the texture coordinates as a stream of their own; the instance
    // draws from its data block, so rewriting the block changes what is drawn.
    const Ruviv::PRenderDataSource* source =
        static_cast<const Ruviv::PRenderStreamInstance*>(instance)->getSource(0);
    for (uint32_t i = 0; source != nullptr && i < source->getStreamCount(); ++i) {
        Ruviv::PRenderStream* stream = source->getStream(i);
        if (stream == nullptr || stream->getRenderType() != &Ruviv::PRenderType::st) {
            continue;
        }
        uint8_t* data = stream->getData();
        if (data == nullptr) {
            return;
        }
        // Each st element is two floats, so 24 vertices hold 48. Taking the smaller count keeps
        // the copy inside both the stream and the source vector.
        const size_t floats =
            std::min<size_t>(coordinates.texCoords.size(), size_t(stream->getElementCount()) * 2);
        std::memcpy(data, coordinates.texCoords.data(), floats * sizeof(float));
        // The copy went straight into the stream's memory, so the stream has to be told that its
        // contents changed.
        stream->markDataDirty(true);
        return;
    }
}

void Eyes::setLookTarget(const Vector2& target)
{
    hasLookTarget = true;
    lookTarget = Vector2(target.x, -target.y);
}

// Answers in the owner's y-down units, so the bone's height is negated. Without an eye bone it is
// the owner's position as of the last update.
Vector2 Eyes::getEyePosition() const
{
    if (eyeBone == nullptr) {
        return position;
    }
    const Vector3 t = translationOf(eyeBone);
    return Vector2(t.getX(), -t.getY());
}

// A call during a running pan is ignored, not queued. Refusing durations of 0 or less also keeps
// slide from dividing by zero.
void Eyes::startPan(float duration, int32_t direction)
{
    if (duration <= 0.0f || panDuration > 0.0f) {
        return;
    }
    panDuration = duration;
    panRemaining = duration;
    panDirection = direction;
}

// The same point as getEyePosition, but in the scene's y-up coordinates, for building the node's
// matrix.
Vector3 Eyes::eyePoint() const
{
    return eyeBone != nullptr ? translationOf(eyeBone) : Vector3(position.x, -position.y, 0.0f);
}

void Eyes::update(float dt)
{
    // The owner is read once here, and place and slide work from these copies.
    facing = owner->getFacing();
    worldSide = owner->getWorldSide();
    position = owner->getPosition();
    if (panDuration > 0.0f) {
        // A pan replaces the normal placement. On the update in which it runs out, slide leaves
        // the matrix as it is, and place takes over on the next update.
        slide(dt);
        return;
    }
    for (Ruviv::PNode* bone : {eyeBone, upBone, hipBone, spineBone}) {
        if (bone != nullptr) {
            // The positions read in place come from the global matrices, so these have to be
            // brought up to date first.
            bone->updateGlobalMatrix();
        }
    }
    place();
}

// Computes the pair as if the owner faced right in the upright world, then mirrors the result for
// the real facing and side. The head's lean gives upAngle, the target gives lookAngle, and the
// pair swings by the look around a pivot at the body or the eye point.
void Eyes::place()
{
    const bool upsideDown = worldSide == 0;
    const Vector3 p = eyePoint();

    // Without an up bone the up direction is straight up on the owner's side, an angle of 0.
    float upAngle = float(facing) * tilt;
    if (upBone != nullptr) {
        const Vector3 up = translationOf(upBone);
        // Measured towards the facing side, so both facings give the same angle. An up bone
        // straight above gives atan2(1, 0) = 90 degrees, less 90 = 0; one leaning equally forward
        // and up gives 45 - 90 = -45 degrees.
        const float vx = facing < 0 ? p.getX() - up.getX() : up.getX() - p.getX();
        const float vy = upsideDown ? p.getY() - up.getY() : up.getY() - p.getY();
        upAngle += std::atan2(vy, vx) - kPi / 2.0f;
    }

    float lookAngle = 0.0f;
    if (hasLookTarget) {
        float dx = lookTarget.x - p.getX();
        float dy = lookTarget.y - p.getY();
        // A target behind the owner is not followed, and the look angle stays 0.
        if (signOf(facing) == signOf(dx)) {
            dx = std::fabs(dx);
            if (upsideDown) {
                dy = -dy;
            }
            // The limits are in half turns: a maxUpAngle of 0.2 allows 36 degrees, so a target 1
            // ahead and 2 above, at about 63 degrees, is held at 36.
            const float a = std::clamp(std::atan2(dy, dx), -kPi * maxDownAngle, kPi * maxUpAngle);
            // The matrix adds upAngle back, so the eyes end up at exactly the clamped angle a,
            // however the head leans. With a = 30 and a lean of -10 degrees, the look is 40 and
            // the sum 30.
            lookAngle = a - upAngle;
        }
    }

    Vector3 base = hipBone != nullptr && spineBone != nullptr
                       ? (translationOf(hipBone) + translationOf(spineBone)) / 2.0f + centerOffset
                       : p + centerOffset;
    base.setZ(depth);

    // In the plane only: the pair stays at the eyes' depth instead of sinking back to the eye point's
    // z, where the head would cover it.
    Vector3 rel(p.getX() - base.getX() + bobOffset.x, p.getY() - base.getY() + bobOffset.y, 0.0f);
    if (hasLookTarget) {
        // Shifts towards the facing side in scene coordinates; the negation below then turns it
        // into a forward shift for either facing.
        rel.setX(rel.getX() + (facing > 0 ? stanceOffsetFocusedX : -stanceOffsetFocusedX));
    }
    if (facing < 0) {
        // The flip further down mirrors x again. With facing -1 and flipX set, an offset of -0.3
        // becomes 0.3 here and returns to -0.3 when the look angle is 0.
        rel.setX(-rel.getX());
    }
    if (upsideDown) {
        // The same double mirroring for y, undone by fy.
        rel.setY(-rel.getY());
    }
    // Decides only how the eyes are mirrored; the angles above depend on the facing itself,
    // whether or not the owner mirrors its eyes.
    const bool flipX = (facing < 0 && !owner->keepsEyesUnmirrored()) || owner->isAlwaysMirrored();
    // Translation(base) x Flip x RotationZ(look) x Translation(rel) x RotationZ(up) x Scale, multiplied
    // out: the two turns add up, and the offset turns by the look alone.
    const float fx = flipX ? -1.0f : 1.0f;
    const float fy = upsideDown ? -1.0f : 1.0f;
    const float cosLook = std::cos(lookAngle);
    const float sinLook = std::sin(lookAngle);
    const float cosAll = std::cos(lookAngle + upAngle);
    const float sinAll = std::sin(lookAngle + upAngle);
    const Vector3 offset(fx * (cosLook * rel.getX() - sinLook * rel.getY()),
                         fy * (sinLook * rel.getX() + cosLook * rel.getY()), 0.0f);
    // The columns are the turned and mirrored axes. Scale multiplies these axes alone, so it
    // resizes the pair, including the gap between the eyes, without moving it away from base +
    // offset.
    const Matrix4 m(Vectormath::Aos::Matrix3(Vector3(fx * cosAll, fy * sinAll, 0.0f) * scale,
                                             Vector3(-fx * sinAll, fy * cosAll, 0.0f) * scale,
                                             Vector3(0.0f, 0.0f, scale)),
                    base + offset);
    if (node != nullptr && node->renderNode != nullptr) {
        node->renderNode->setLocalMatrix(m);
    }
}

// Moves the pair sideways over twice stanceOffsetX, with the look, tilt and scale left out. With a
// stanceOffsetX of 0.2, direction 1 runs from x - 0.4 to x, and another direction from x to x -
// 0.4. The end points follow the eye point as read in each frame.
void Eyes::slide(float dt)
{
    panRemaining -= dt;
    if (panRemaining <= 0.0f) {
        panDuration = 0.0f;
        panDirection = 0;
        return;
    }
    const Vector3 p = eyePoint() + Vector3(bobOffset.x, bobOffset.y, 0.0f);
    const float d = 2.0f * stanceOffsetX;
    const float x1 = panDirection == 1 ? p.getX() - d : p.getX();
    const float x2 = panDirection == 1 ? p.getX() : p.getX() - d;
    // Runs from 0 towards 1: with a duration of 2 and 0.5 remaining, t is 1 - 0.25 = 0.75.
    const float t = 1.0f - panRemaining / panDuration;
    const float x = ease(EasingType::EaseInOutCircle, x1, x2, t);
    // Only the upside-down flip is applied; facing does not mirror the pair during a slide.
    const Matrix4 m = Matrix4::translation(Vector3(x, p.getY(), depth)) * flip(false, worldSide == 0);
    if (node != nullptr && node->renderNode != nullptr) {
        node->renderNode->setLocalMatrix(m);
    }
}
