/*
 * Stands in for the client, the level and a particle behaviour, with answers read from fields that
 * a test fills in. The client and level fakes register themselves as the global services on
 * construction and clear them on destruction, so they must outlive the emitters that call them.
 * TableBehavior supplies each particle's position and colour record from its tables and, when
 * moving, advances those tables first.
 */
#include "ParticleTestSupport.h"

#include <cmath>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace ParticleTest {

FakeClient::FakeClient()
{
    setClientServices(this);
}

FakeClient::~FakeClient()
{
    setClientServices(nullptr);
}

bool FakeClient::getPlayerPosition(int32_t slot, Vector2& position)
{
    if (slot < 0 || slot > 2 || !hasCharacter[slot]) {
        return false;
    }
    position = characterPosition[slot];
    return true;
}

bool FakeClient::getPlayerGlow(int32_t slot, Vector2& screenPosition, float& phase)
{
    // Glow knows slots 0 and 1 only, one fewer than the positions above. On false the outputs stay
    // untouched.
    if (slot < 0 || slot > 1 || !hasPlayer[slot]) {
        return false;
    }
    screenPosition = screen[slot];
    phase = phaseSine[slot];
    return true;
}

void FakeClient::notifyEmitterDestroyed(int32_t runtimeId, ParticleEmitter* emitter)
{
    if (liveObjects.count(runtimeId) != 0) {
        told.emplace_back(runtimeId, emitter);
    }
}

FakeLevel::FakeLevel()
{
    setLevelServices(this);
}

FakeLevel::~FakeLevel()
{
    setLevelServices(nullptr);
}

bool FakeLevel::isWorldPointInBounds(const Vector2& world, int32_t margin)
{
    // floor and not a plain cast, which would round -50.5 up to -50 and keep a point that lies
    // outside.
    const auto x = static_cast<int32_t>(std::floor(world.x));
    const auto y = static_cast<int32_t>(std::floor(world.y));
    return left - margin <= x && x < right + margin && top - margin <= y && y < bottom + margin;
}

bool FakeLevel::findSolidAlongAxis(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit)
{
    if (recording) {
        axesAsked.push_back(axis);
    }
    const auto x0 = static_cast<int32_t>(std::floor(from.x));
    const auto y0 = static_cast<int32_t>(std::floor(from.y));
    const auto x1 = static_cast<int32_t>(std::floor(to.x));
    const auto y1 = static_cast<int32_t>(std::floor(to.y));
    const int32_t steps = axis == 0 ? std::abs(x1 - x0) : std::abs(y1 - y0);
    const int32_t direction = axis == 0 ? (x1 >= x0 ? 1 : -1) : (y1 >= y0 ? 1 : -1);
    // Includes both end cells: from x 2.5 to -0.5 it visits 2, 1, 0 and -1.
    for (int32_t i = 0; i <= steps; ++i) {
        const int32_t x = axis == 0 ? x0 + i * direction : x0;
        const int32_t y = axis == 1 ? y0 + i * direction : y0;
        if (solid.count({x, y}) != 0) {
            hit = axis == 0 ? Vector2(static_cast<float>(x), from.y) : Vector2(from.x, static_cast<float>(y));
            return true;
        }
    }
    return false;
}

TableBehavior::TableBehavior(uint32_t count)
    : positions(count, Vector4(0.0f, 0.0f, 0.0f, 0.0f)), colours(count, Vector4(0.0f, 1.0f, 10.0f, 1.0f)),
      velocities(count, Vector3(0.0f, 0.0f, 0.0f)), lives(count, 2.0f)
{
}

void TableBehavior::updateParticle(uint32_t index, float frameTime, Vector4* position, Vector4* colour)
{
    // Counts once per pass over the particles, not once per particle.
    if (index == 0) {
        ++updates;
    }
    if (moving) {
        const Vector3 from = positions[index].getXYZ();
        const Vector3 to = integrate(velocities[index], frameTime, 1, from);
        // When the move is refused, the particle keeps its old position.
        if (moveParticle(from, to, 1, velocities[index])) {
            positions[index].setXYZ(to);
        }
        lives[index] = std::fmax(lives[index] - frameTime, 0.0f);
        applyLifeFade(&colours[index], lives[index], 2.0f, 50.0f);
    }
    *position = positions[index];
    *colour = colours[index];
}

} // namespace ParticleTest
