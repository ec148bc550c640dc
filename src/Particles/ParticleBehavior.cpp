/*
 * Supplies what particle behaviours share: reuse of their memory blocks, the per-particle loop,
 * the on-screen test, the fade and the bounce off solid cells. For a bounce, the move is split
 * into a vertical and a horizontal leg, and the first blocked leg names the axis whose velocity is
 * turned back. The free lists serve all behaviour classes and have no lock, so they rely on a
 * single thread.
 */
#include "Particles/ParticleBehavior.h"

#include "Particles/ParticleEmitter.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"

#include <cmath>
#include <cstdint>
#include <utility>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr int32_t kAxisHorizontal = 0;
constexpr int32_t kAxisVertical = 1;

// The freed blocks of one behaviour size, linked through their first bytes.
struct FreeBlocks
{
    std::size_t size = 0;
    void* head = nullptr;
};

// Behaviour classes are few; a size past the table's room takes the heap as usual.
constexpr std::size_t kBehaviourSizes = 32;

// Size 0 marks an unused entry. Entries are claimed in order and never given back, so the search
// can stop at the first 0; null means other sizes hold the whole table.
FreeBlocks* freeBlocksOf(std::size_t size)
{
    // Never destroyed: behaviours freed while the process ends still find their list.
    static FreeBlocks* const lists = new FreeBlocks[kBehaviourSizes];
    for (std::size_t i = 0; i < kBehaviourSizes; ++i) {
        if (lists[i].size == size) {
            return &lists[i];
        }
        if (lists[i].size == 0) {
            lists[i].size = size;
            return &lists[i];
        }
    }
    return nullptr;
}

} // namespace

void* ParticleBehavior::operator new(std::size_t size)
{
    FreeBlocks* list = freeBlocksOf(size);
    if (list == nullptr || list->head == nullptr) {
        return ::operator new(size);
    }
    void* block = list->head;
    // The link to the next free block must be read now, before the constructor overwrites the
    // block's first bytes.
    list->head = *static_cast<void**>(block);
    return block;
}

void ParticleBehavior::operator delete(void* block, std::size_t size)
{
    if (block == nullptr) {
        return;
    }
    FreeBlocks* list = freeBlocksOf(size);
    if (list == nullptr) {
        ::operator delete(block);
        return;
    }
    *static_cast<void**>(block) = list->head;
    list->head = block;
}

void ParticleBehavior::updateParticles(ParticleArrays& arrays)
{
    for (uint32_t i = 0; i < arrays.count; ++i) {
        updateParticle(i, arrays.frameTime, &arrays.positions[i], &arrays.colours[i]);
    }
}

bool ParticleBehavior::isOnScreen()
{
    Camera* camera = getClientServices().getCamera();
    if (emitter == nullptr || camera == nullptr) {
        return true;
    }
    const float x = emitter->getTranslation().getX();
    float a = emitter->getBoundsMinX();
    float b = emitter->getBoundsMaxX();
    if (a > b) {
        std::swap(a, b);
    }
    const Rectanglef view = camera->getVisibleRect();
    // Bounds are relative to the emitter: at x 10 with bounds -2 to 3 it covers 8 to 13, and a
    // view ending exactly at 8 still counts as overlapping.
    return !(view.getRight() < x + a || view.getLeft() > x + b);
}

bool ParticleBehavior::moveParticleWithAxis(const Vector3& from, const Vector3& to, int32_t /*tileKind*/,
                                            Vector3& velocity, int32_t& axis)
{
    if (!hitsSolidTile(to, from, axis)) {
        return true;
    }
    reflect(velocity, axis);
    return false;
}

void ParticleBehavior::applyLifeFade(Vector4* colour, float life, float lifetime, float fadePercent)
{
    const float r = life / lifetime;
    const float s = 1.0f - fadePercent / 100.0f;
    // With fadePercent 25, s is 0.75: alpha is untouched while more than 0.75 of the life is left,
    // and at 0.375 it is halved.
    if (r <= s) {
        colour->setW(colour->getW() * (r / s));
    }
}

void ParticleBehavior::attach(ParticleEmitter* value)
{
    // The old emitter is still set while onDetach runs, and the new one is already set for
    // onAttach.
    if (emitter != nullptr) {
        onDetach();
    }
    emitter = value;
    onAttach(value);
}

bool ParticleBehavior::findSolidBetween(const Vector2& a, const Vector2& b, int32_t& axis) const
{
    LevelServices& level = getLevelServices();
    // From (1, 1) to (2, 3) the corner is (1, 3). If both legs are blocked the vertical one wins;
    // if neither is, axis stays as it was.
    const Vector2 corner(a.x, b.y);
    Vector2 hit;
    if (level.findSolidAlongAxis(a, corner, kAxisVertical, hit)) {
        axis = kAxisVertical;
        return true;
    }
    if (level.findSolidAlongAxis(corner, b, kAxisHorizontal, hit)) {
        axis = kAxisHorizontal;
        return true;
    }
    return false;
}
