/*
 * Works out the four corners of the text's quad for the camera about to draw it. preRender picks
 * one of two ways: place2d builds a screen-aligned quad whose perspective divide is already done,
 * while place3d sends a card spanned by the two axes through the node's matrix and leaves the
 * divide to the GPU. Both write the same positions array in the same corner order and then mark
 * stream 0 as changed.
 */
#include "framework/PText.h"

#include "scene/PCameraNode.h"
#include "scene/PNode.h"

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Changes that move a quad placed on the screen. A switch out of 3D mode counts too: the quad it
// leaves behind is the card's.
constexpr uint8_t kChanges2d = PText::kChangedCentre | PText::kChangedPlacement | PText::kChangedText |
                               PText::kChangedLineHeight | PText::kChangedScale | PText::kChangedAxes;

// In perspective the offset is added to both z and w before the divide: z 8, w 10 and offset 2
// give 10 / 12, about 0.83. Otherwise there is no divide, and the offset is only scaled by the
// projection's z factor.
float depthOf(const Vector4& q, const PCameraNode& camera, float offsetZ)
{
    return camera.isPerspective() ? (q.getZ() + offsetZ) / (q.getW() + offsetZ)
                                  : q.getZ() - camera.getProjection().getCol2().getZ() * offsetZ;
}

} // namespace

// Without an owning node the text is treated as standing at the world origin, so the view
// projection alone serves.
Matrix4 PText::nodeToClip(const PCameraNode& camera) const
{
    const PNode* node = getOwningNode();
    return node != nullptr ? camera.getViewProjection() * node->getGlobalMatrix()
                           : camera.getViewProjection();
}

float PText::getSortDepth(const PCameraNode& camera) const
{
    // Without relativeZ, offsetZ is itself the depth, the same value place2d gives its corners.
    return relativeZ ? depthOf(nodeToClip(camera).getCol3(), camera, offsetZ) : offsetZ;
}

bool PText::preRender(uint32_t, PCameraNode* camera)
{
    // Without a camera nothing can be placed, so the positions keep their last values and the call
    // still succeeds.
    if (camera == nullptr) {
        return true;
    }
    if (is3d) {
        place3d(*camera);
    } else {
        place2d(*camera);
    }
    return true;
}

void PText::place2d(const PCameraNode& camera)
{
    const bool perspective = camera.isPerspective();
    // Relative placement is worked out on every call; otherwise the quad is kept until a listed
    // change or a switch of projection kind.
    if (!relativeXY && !relativeZ && perspective == lastPerspective && (changes & kChanges2d) == 0) {
        return;
    }
    lastPerspective = perspective;
    changes = 0;
    const Matrix4& p = camera.getProjection();
    const Vector4 q = nodeToClip(camera).getCol3();
    float x = offsetX;
    float y = offsetY;
    float z = offsetZ;
    if (relativeXY) {
        // The offset is scaled by the projection before the divide, so in perspective it shrinks
        // with distance just as the anchor's position does.
        const float k = perspective ? 1.0f / q.getW() : 1.0f;
        x = (p.getCol0().getX() * offsetX + q.getX()) * k;
        y = (p.getCol1().getY() * offsetY + q.getY()) * k;
    }
    if (relativeZ) {
        z = depthOf(q, camera, offsetZ);
    }
    float h = lineHeight;
    float w = 0.0f;
    if (perspective) {
        if (scale) {
            // With a projection factor of 2, line height 1 and w 10, h becomes 0.2; a text aspect
            // of 4 and a camera aspect of 2 then make the width 0.2 * 4 / 2 = 0.4.
            h = p.getCol1().getY() * h / q.getW();
        }
        w = h * aspect / camera.getAspect();
    } else {
        // The width must be taken from h before h is scaled, because each direction has its own
        // projection factor.
        w = h * aspect;
        if (scale) {
            h = p.getCol1().getY() * h;
            w = p.getCol0().getX() * w;
        }
    }
    // The centre is a fraction of the quad: 0 puts the anchor on the left or lower edge, 0.5 in
    // the middle.
    x -= w * centerX;
    y -= h * centerY;
    const float corners[4][4] = {
        {x, y, z, 1.0f}, {x + w, y, z, 1.0f}, {x, y + h, z, 1.0f}, {x + w, y + h, z, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 4; ++c) {
            positions[i][c] = corners[i][c];
        }
    }
    markStreamChanged(0);
}

void PText::place3d(const PCameraNode& camera)
{
    const bool perspective = camera.isPerspective();
    const Matrix4& p = camera.getProjection();
    const Matrix4 m = nodeToClip(camera);
    const Vector4 q = m.getCol3();
    const Vector3 xv = xAxis.getXYZ() * (aspect * lineHeight);
    const Vector3 yv = yAxis.getXYZ() * lineHeight;
    float ox = p.getCol0().getX() * offsetX;
    float oy = p.getCol1().getY() * offsetY;
    if (relativeZ && perspective) {
        ox += q.getX() * offsetZ / q.getZ();
        oy += q.getY() * offsetZ / q.getZ();
    }
    // Same corner order as place2d, with the anchor at the origin of the card.
    const float spans[4][2] = {{-centerX, -centerY},
                               {1.0f - centerX, -centerY},
                               {-centerX, 1.0f - centerY},
                               {1.0f - centerX, 1.0f - centerY}};
    for (int i = 0; i < 4; ++i) {
        const Vector4 c = m * Vector4(xv * spans[i][0] + yv * spans[i][1], 1.0f);
        float z = 0.0f;
        float w = 0.0f;
        if (!relativeZ) {
            w = c.getW() + offsetZ;
            // Multiplying by w cancels the later divide, so the depth ends up as offsetZ exactly:
            // offset 0.5 and c's w of 4 give w 4.5 and z 2.25, and 2.25 / 4.5 = 0.5.
            z = offsetZ * w;
        } else if (perspective) {
            w = c.getW() + offsetZ;
            // Dividing w by the projection's w factor recovers the view-space z (factor -1 and w 5
            // give -5), which is projected again so that depth matches the shifted w.
            z = p.getCol2().getZ() * (w / p.getCol2().getW()) + p.getCol3().getZ();
        } else {
            z = c.getZ() - p.getCol2().getZ() * offsetZ;
            w = 1.0f;
        }
        positions[i][0] = c.getX() + ox;
        positions[i][1] = c.getY() + oy;
        positions[i][2] = z;
        positions[i][3] = w;
    }
    markStreamChanged(0);
}

} // namespace Ruviv
