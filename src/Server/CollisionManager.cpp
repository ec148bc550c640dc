#include "Server/CollisionManager.h"

#include "Foundation/Constants.h"
#include "Foundation/FastMath.h"
#include "Networking/ObjectType.h"
#include "Server/CollisionRect.h"
#include "Server/PhysicsBox.h"
#include "Server/PlayerCharacter.h"
#include "Server/ServerObject.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// How far past each other's edge the separation puts two boxes.
constexpr float kSeparationMargin = 0.001f;

float combinedBounce(const PhysicsBox& a, const PhysicsBox& b)
{
    if (a.getBounce() == 0.0f && b.getBounce() == 0.0f) {
        return 0.0f;
    }
    return std::sqrt(0.5f * a.getBounce() * a.getBounce() + 0.5f * b.getBounce() * b.getBounce());
}

float component(const Vector2& v, int axis)
{
    return axis == 1 ? v.y : v.x;
}

} // namespace

void CollisionManager::onObjectRemoved(ServerObject* object)
{
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

void CollisionManager::onObjectAdded(ServerObject* object)
{
    objects.push_back(object);
}

// The second pass sees the places the first left: every intersecting pair is handled twice a frame.
// The type filters are read once, before the passes; objects without a box are never paired. A
// contact may move any box (its handlers are the objects'), so the boxes' moves are logged and the
// copies of the edges of those that moved renewed after each one.
void CollisionManager::update()
{
    gatherEnabled();
    CollisionRect::setMoveLog(&moved);
    const size_t count = enabled.size();
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < count; ++i) {
            for (size_t j = findPartner(i, i + 1, count); j < count; j = findPartner(i, j + 1, count)) {
                collide(enabled[i].object, enabled[j].object);
                renewMovedEdges();
            }
        }
    }
    CollisionRect::setMoveLog(nullptr);
}

// The pairs are tested a block at a time without branches, so the test runs over the packed arrays
// several pairs an instruction; a block without a hit is passed over whole, and the first hit of a
// block ends the search, since its contact may move boxes the rest of the block was tested with.
size_t CollisionManager::findPartner(size_t i, size_t from, size_t to)
{
    constexpr size_t kBlock = 32;
    const float left = lefts[i];
    const float top = tops[i];
    const float right = rights[i];
    const float bottom = bottoms[i];
    const uint32_t bit = typeBits[i];
    const uint32_t with = interactsWith[i];
    uint8_t hits[kBlock];
    for (size_t start = from; start < to; start += kBlock) {
        const size_t n = std::min(kBlock, to - start);
        uint8_t any = 0;
        for (size_t k = 0; k < n; ++k) {
            const size_t j = start + k;
            // Rectangles that only touch intersect, as Rectanglef::intersects has it. The tests are
            // combined bitwise on 0/1 integers, without branches, so the loop vectorises.
            const unsigned apart = unsigned(rights[j] < left) | unsigned(lefts[j] > right) |
                                   unsigned(bottoms[j] < top) | unsigned(tops[j] > bottom);
            hits[k] = uint8_t((apart ^ 1u) & unsigned((with & typeBits[j]) != 0) &
                              unsigned((interactsWith[j] & bit) != 0));
            any |= hits[k];
        }
        if (any == 0) {
            continue;
        }
        for (size_t k = 0; k < n; ++k) {
            if (hits[k] != 0) {
                return start + k;
            }
        }
    }
    return to;
}

void CollisionManager::gatherEnabled()
{
    enabled.clear();
    typeBits.clear();
    interactsWith.clear();
    entryOfRect.clear();
    moved.clear();
    for (ServerObject* object : objects) {
        if (!object->isEnabled() || !object->hasBox()) {
            continue;
        }
        const int32_t type = object->getObjectType();
        uint32_t with = 0;
        for (int32_t other = 0; other < 32; ++other) {
            if (object->isSolidAgainst(other) || object->touches(other)) {
                with |= 1u << uint32_t(other);
            }
        }
        entryOfRect.emplace_back(&object->getBox()->getCollisionRect(), enabled.size());
        enabled.push_back(Entry{object, object->getBox()});
        typeBits.push_back(type >= 0 && type < 32 ? 1u << uint32_t(type) : 0u);
        interactsWith.push_back(with);
    }
    std::sort(entryOfRect.begin(), entryOfRect.end(), [](const auto& a, const auto& b) {
        return std::less<const CollisionRect*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
    });
    lefts.resize(enabled.size());
    tops.resize(enabled.size());
    rights.resize(enabled.size());
    bottoms.resize(enabled.size());
    for (size_t i = 0; i < enabled.size(); ++i) {
        copyEdges(i);
    }
}

void CollisionManager::copyEdges(size_t index)
{
    const Rectanglef& rect = enabled[index].box->getRect();
    lefts[index] = rect.getLeft();
    tops[index] = rect.getTop();
    rights[index] = rect.getRight();
    bottoms[index] = rect.getBottom();
}

// A box outside the enabled list (disabled, or added since) takes part in no pair: its moves are
// passed over.
void CollisionManager::renewMovedEdges()
{
    for (const CollisionRect* rect : moved) {
        // The first entry of the rectangle, as the gathering met it.
        const auto entry = std::lower_bound(entryOfRect.begin(), entryOfRect.end(), rect,
                                            [](const auto& held, const CollisionRect* sought) {
                                                return std::less<const CollisionRect*>()(held.first, sought);
                                            });
        if (entry != entryOfRect.end() && entry->first == rect) {
            copyEdges(entry->second);
        }
    }
    moved.clear();
}

void CollisionManager::resolvePair(ServerObject* a, ServerObject* b)
{
    if (a->hasBox() && b->hasBox() && a->getBox()->intersects(*b->getBox())) {
        collide(a, b);
    }
}

void CollisionManager::collide(ServerObject* a, ServerObject* b)
{
    if (!(a->isSolidAgainst(b->getObjectType()) && b->isSolidAgainst(a->getObjectType()))) {
        a->onContact(b, 0, 0.0f, true);
        b->onContact(a, 0, 0.0f, true);
        b->onContactEnd(a, 0, 0.0f, true);
        a->onContactEnd(b, 0, 0.0f, true);
        return;
    }
    PhysicsBox& boxA = *a->getBox();
    PhysicsBox& boxB = *b->getBox();
    Vector2 rel = (boxA.getPosition() - boxA.getRememberedPosition()) -
                  (boxB.getPosition() - boxB.getRememberedPosition());
    const Vector2 sizeA = boxA.getSize();
    const Vector2 sizeB = boxB.getSize();
    const Rectanglef beforeA(boxA.getRememberedPosition() - sizeA / 2.0f, sizeA);
    const Rectanglef beforeB(boxB.getRememberedPosition() - sizeB / 2.0f, sizeB);
    const bool wasOverlapping = beforeA.intersects(beforeB);
    if (wasOverlapping) {
        // Boxes that already overlapped are parted along the line between their centres. The
        // direction stands in for a relative motion, whose positive sign means "a came from the
        // smaller coordinate": that is b's centre less a's. The other way round would push a through
        // b to its far side.
        rel = boxB.getPosition() - boxA.getPosition();
    }
    const bool xCandidate =
        rel.x != 0.0f && boxB.getRight() >= boxA.getLeft() && boxB.getLeft() <= boxA.getRight();
    const bool yCandidate =
        rel.y != 0.0f && boxB.getBottom() >= boxA.getTop() && boxB.getTop() <= boxA.getBottom();
    if (!xCandidate && !yCandidate) {
        return;
    }
    Vector2 depth;
    if (xCandidate) {
        depth.x = rel.x > 0.0f ? -(boxA.getRight() - boxB.getLeft() + kSeparationMargin)
                               : boxB.getRight() - boxA.getLeft() + kSeparationMargin;
    }
    if (yCandidate) {
        depth.y = rel.y > 0.0f ? -(boxA.getBottom() - boxB.getTop() + kSeparationMargin)
                               : boxB.getBottom() - boxA.getTop() + kSeparationMargin;
    }
    int axis = yCandidate ? 1 : 0;
    if (xCandidate && yCandidate) {
        // The axis that needs the smaller step back along the relative motion; ties go to y.
        axis = std::fabs(depth.y / rel.y) <= std::fabs(depth.x / rel.x) ? 1 : 0;
    }
    const float d = component(depth, axis);
    skipResolution = false;
    a->onContact(b, axis, d / 2.0f, wasOverlapping);
    b->onContact(a, axis, -d / 2.0f, wasOverlapping);
    if (!skipResolution) {
        resolve(boxA, boxA.isImmovable(), boxB, boxB.isImmovable(), axis, d, wasOverlapping);
    }
    b->onContactEnd(a, axis, -d / 2.0f, wasOverlapping);
    a->onContactEnd(b, axis, d / 2.0f, wasOverlapping);
}

// d is a's separating move. A fixed box of mass 0 pushes nothing.
void CollisionManager::resolve(PhysicsBox& a, bool fixedA, PhysicsBox& b, bool fixedB, int axis, float d,
                               bool wasOverlapping)
{
    if (!fixedA && !fixedB) {
        separateMovable(a, b, axis, d, wasOverlapping);
    } else if (fixedA && fixedB) {
        a.moveBy(axis, d / 2.0f);
        b.moveBy(axis, -d / 2.0f);
    } else if (fixedA) {
        if (a.getMass() == 0.0f) {
            return;
        }
        b.moveBy(axis, -d);
        float v = -b.getVelocity(axis) * combinedBounce(a, b);
        if (std::fabs(v) <= PHYSICS_MINIMUM_BOUNCE_SPEED) {
            v = 0.0f;
        }
        b.setVelocity(axis, v);
    } else {
        resolve(b, true, a, false, axis, -d, wasOverlapping);
    }
}

void CollisionManager::separateMovable(PhysicsBox& a, PhysicsBox& b, int axis, float d, bool wasOverlapping)
{
    // A grounded box carries the other like a wall.
    if (axis == 1) {
        if (a.isFloorNormal(d) && b.isGrounded()) {
            resolve(a, false, b, true, 1, d, wasOverlapping);
            return;
        }
        if (b.isFloorNormal(-d) && a.isGrounded()) {
            resolve(a, true, b, false, 1, d, wasOverlapping);
            return;
        }
    }
    const float massA = a.getMass();
    const float massB = b.getMass();
    float shareA = 0.5f;
    float shareB = 0.5f;
    if (massA != 0.0f || massB != 0.0f) {
        shareA = massA / (massA + massB);
        shareB = massB / (massA + massB);
    }
    const AxisContact contactA = a.moveBy(axis, d * shareB);
    if (contactA.hit) {
        separateBlocked(a, b, axis, contactA.moved, d, wasOverlapping);
        return;
    }
    const AxisContact contactB = b.moveBy(axis, -d * shareA);
    if (contactB.hit) {
        separateBlocked(b, a, axis, -d * shareB - contactB.moved, -d, wasOverlapping);
        return;
    }
    if (wasOverlapping) {
        return;
    }
    const float va = a.getVelocity(axis);
    const float vb = b.getVelocity(axis);
    const float e = combinedBounce(a, b);
    if (e == 0.0f) {
        const float mean = va * shareA + vb * shareB;
        a.setVelocity(axis, mean);
        b.setVelocity(axis, mean);
        return;
    }
    float resultA = 0.0f;
    float resultB = 0.0f;
    resolveCollision1D(resultA, resultB, va, vb, massA, massB, e);
    a.setVelocity(axis, resultA);
    b.setVelocity(axis, resultB);
}

// y is first moved by the distance given, then pushed out of x by the whole depth.
void CollisionManager::separateBlocked(PhysicsBox& x, PhysicsBox& y, int axis, float distance, float d,
                                       bool wasOverlapping)
{
    y.moveBy(axis, distance);
    resolve(x, true, y, false, axis, d, wasOverlapping);
}

bool matchesInhabitantTarget(const ServerObject* object, int kind)
{
    const auto type = ObjectType(object->getObjectType());
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        // Only a character is asked for its index: the cast is the dear part of the look round.
        if (type != ObjectType::Tuk) {
            return false;
        }
        const auto* character = dynamic_cast<const PlayerCharacter*>(object);
        return character != nullptr && character->getCharacterIndex() == kind;
    }
    case 3:
        return type == ObjectType::Inhabitant;
    case 4:
        return type == ObjectType::Diamond || type == ObjectType::DiamondRain ||
               type == ObjectType::DiamondCore;
    case 5:
        return type == ObjectType::Bouncer || type == ObjectType::Walker || type == ObjectType::Crow;
    case 6:
        return type == ObjectType::LevelMan;
    default:
        return false;
    }
}
