/*
 * Checks the starting values of the particle parameter records by flattening each one into a list
 * of floats. An overload of fieldsOf per record does the flattening, and defaultFields applies it
 * to a record constructed over non-zero bytes, so leftover memory cannot pass for an initialised
 * zero. A last test uses the same lists to check the constructor of SplitWarpParameters that takes
 * arguments.
 */
#include "Particles/RegionParticleParameters.h"
#include "Particles/ShplutterParameters.h"
#include "Particles/SmokeParameters.h"
#include "Particles/SoulParameters.h"
#include "Particles/SplitWarpParameters.h"
#include "Particles/TikTakParameters.h"
#include "Particles/WarpTileParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

// Every field of a record in order, ranges and vectors as their two values, the area as its edges.
std::vector<float> fieldsOf(const ShplutterParameters& p)
{
    // A field left out of such a list is not checked at all, so a field added to the record has to
    // be added here too.
    return {p.lifetime.min, p.lifetime.max, p.size.min, p.size.max,    p.speed.min,    p.speed.max,
            p.maxAngle,     p.fadePercent,  p.gravity,  p.airFriction, p.delayInterval};
}

std::vector<float> fieldsOf(const SmokeParameters& p)
{
    return {p.source.x, p.source.y,  p.lifetime.min, p.lifetime.max, p.size.min,
            p.size.max, p.speed.min, p.speed.max,    p.spread};
}

std::vector<float> fieldsOf(const SoulParameters& p)
{
    return {p.lifetime.min, p.lifetime.max, p.velocity.min,    p.velocity.max,    p.size.min, p.size.max,
            p.source.x,     p.source.y,     p.velocityScale.x, p.velocityScale.y, p.value};
}

std::vector<float> fieldsOf(const SplitWarpParameters& p)
{
    // The order matters here, because the split warp test below writes its expected values by
    // position.
    return {p.position.x, p.position.y, p.direction.x,  p.direction.y,  p.halfWidth,
            p.halfHeight, p.countScale, p.lifetime.min, p.lifetime.max, float(p.orientation)};
}

std::vector<float> fieldsOf(const TikTakParameters& p)
{
    return {p.lifetime.min, p.lifetime.max, p.size.min, p.size.max,
            p.speed.min,    p.speed.max,    p.x.min,    p.x.max};
}

std::vector<float> fieldsOf(const WarpTileParameters& p)
{
    return {p.size.min,           p.size.max,          p.velocity.min,  p.velocity.max,  p.areaX.min,
            p.areaX.max,          p.areaY.min,         p.areaY.max,     p.gravity,       p.airFriction,
            float(p.orientation), p.particlesPerWidth, p.sineAmplitude, p.sineTimeScale, p.sineFrequency};
}

std::vector<float> fieldsOf(const RegionParticleParameters& p)
{
    // The explicit float conversions let the area's edges stand in a braced list, which refuses
    // implicit narrowing.
    return {p.lifetime.min,    p.lifetime.max,     p.size.min,           p.size.max,          p.speed.min,
            p.speed.max,       p.reappearance.min, p.reappearance.max,   p.depth.min,         p.depth.max,
            float(p.area.top), float(p.area.left), float(p.area.bottom), float(p.area.right), p.airFriction,
            p.gravity,         p.fadeInPercent,    p.fadeOutPercent};
}

// The fields of a record default-constructed over bytes that are not zero, so a field the record
// leaves unset shows.
template <class Record> std::vector<float> defaultFields()
{
    // A plain byte array guarantees no more than byte alignment, but placement new needs storage
    // aligned for the record.
    alignas(Record) unsigned char storage[sizeof(Record)];
    std::memset(storage, 0xA5, sizeof(storage));
    // There are deliberately no parentheses after the type: Record() could zero the fields itself
    // for a type without its own constructor and so hide an unset one.
    Record* record = new (storage) Record;
    const std::vector<float> fields = fieldsOf(*record);
    // Placement new has no matching delete, so the destructor is called by hand, after the fields
    // have been copied out.
    record->~Record();
    return fields;
}

TEST(ParticleParameters, EveryRecordStartsAllZero)
{
    const struct
    {
        const char* record;
        std::vector<float> fields;
    } cases[] = {
        {"ShplutterParameters", defaultFields<ShplutterParameters>()},
        {"SmokeParameters", defaultFields<SmokeParameters>()},
        {"SoulParameters", defaultFields<SoulParameters>()},
        {"SplitWarpParameters", defaultFields<SplitWarpParameters>()},
        {"TikTakParameters", defaultFields<TikTakParameters>()},
        {"WarpTileParameters", defaultFields<WarpTileParameters>()},
        {"RegionParticleParameters", defaultFields<RegionParticleParameters>()},
    };
    for (const auto& c : cases) {
        // All records share one expectation, so the trace says which one failed.
        SCOPED_TRACE(c.record);
        // The expected list takes its length from the record's own, since the records differ in
        // their number of fields.
        EXPECT_EQ(c.fields, std::vector<float>(c.fields.size(), 0.0f));
    }
}

TEST(ParticleParameters, ASplitWarpRecordKeepsHalfTheEdgesExtents)
{
    // The extents 6 and 0.5 are stored halved, as 3 and 0.25. The lifetime range and the
    // orientation are not passed and must stay 0.
    const SplitWarpParameters p(Vector2(3.0f, 4.0f), Vector2(-1.0f, 2.0f), 6.0f, 0.5f, 1.5f);
    EXPECT_EQ(fieldsOf(p),
              (std::vector<float>{3.0f, 4.0f, -1.0f, 2.0f, 3.0f, 0.25f, 1.5f, 0.0f, 0.0f, 0.0f}));
}

} // namespace
