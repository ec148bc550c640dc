/*
 * Builds the emitters that belong to the level: tiktak sprays, split warps, warp tile strips,
 * region motes, the platinum transform and machine smoke. A creator first turns away unusable
 * values where it checks them, then fills a parameter record, works out or takes a count, and
 * gives a new behaviour with that record to buildEmitter. Counts derived from an area, a length or
 * a scale go through shareOf, which works in double and limits the result before it becomes an
 * int32_t. The warp tile creators share setUpWarpTileArea, which must fill the record before the
 * behaviour is made from it.
 */
#include "Particles/ParticleFactory.h"

#include "Particles/ParticleNeutralWarpTileBehavior.h"
#include "Particles/ParticleSmokeBehavior.h"
#include "Particles/ParticleSplitWarpBehavior.h"
#include "Particles/ParticleTikTakEffectBehavior.h"
#include "Particles/ParticleWarpTileBehavior.h"
#include "Particles/RegionParticleBehavior.h"
#include "Particles/SplitWarpParameters.h"
#include "Particles/TikTakParameters.h"
#include "Particles/detail/FactoryLog.h"
#include "Particles/detail/TileKind.h"

#include "Foundation/Constants.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

// The rows of the region column: 1-3 below the split (side 0), 4-6 elsewhere.
constexpr int32_t kLowerWorldFirstRow = 1;
constexpr int32_t kUpperWorldFirstRow = 4;
constexpr int32_t kRegionEmitters = 3;

// Values from messages: one that is not finite builds nothing, logged once per creator.
bool refusesValues(const char* creator, std::initializer_list<float> values)
{
    for (const float v : values) {
        if (!std::isfinite(v)) {
            char line[160];
            std::snprintf(line, sizeof line, "ParticleFactory::%s: a value of %g builds nothing", creator,
                          static_cast<double>(v));
            // The key is the creator alone, not the value: after one line for a creator, a later
            // refusal with another bad value stays silent.
            logOncePerKey(creator, line);
            return true;
        }
    }
    return false;
}

// The particles of one emitter out of parts: total / parts truncated, worked out in double so a huge
// area saturates at the cap; NaN and anything below one particle give 0.
int32_t shareOf(double total, int32_t parts)
{
    const double share = parts > 0 ? total / parts : 0.0;
    // Written as a negated comparison so that NaN, which compares false with any number, also
    // returns 0 and does not reach the integer cast.
    if (!(share > 0.0)) {
        return 0;
    }
    // The cap is compared before the cast, because converting a double beyond the range of int32_t
    // is undefined. A share of 13.33 gives 13, while 10000 or infinity gives 4096.
    return share < ParticleFactory::kMaxEmitterParticles ? static_cast<int32_t>(share)
                                                         : ParticleFactory::kMaxEmitterParticles;
}

// Width times height in cells. The edges become double before the subtraction, since the
// difference of two integers far apart could overflow; an area with no width or no height gives 0.
double cellsOf(const Rectanglei& area)
{
    return (static_cast<double>(area.right) - area.left) * (static_cast<double>(area.bottom) - area.top);
}

RegionParticleParameters regionParameters(const ParticleAreaData& area)
{
    RegionParticleParameters p;
    p.lifetime = Range<float>(area.lifetimeMin, area.lifetimeMax);
    p.size = Range<float>(area.sizeMin, area.sizeMax);
    p.speed = Range<float>(area.speedMin, area.speedMax);
    p.reappearance = Range<float>(area.reappearanceMin, area.reappearanceMax);
    p.depth = Range<float>(area.depthMin, area.depthMax);
    p.area = area.area;
    p.airFriction = area.airFriction;
    p.gravity = area.gravityEffect;
    p.fadeInPercent = area.fadeInPercent;
    p.fadeOutPercent = area.fadeOutPercent;
    return p;
}

// The launch speeds are the force times two constant scalars, so the sign of the force sets the
// direction of the spray; lifetime and size do not depend on it.
TikTakParameters tikTakParameters(float xMin, float xMax, float force)
{
    TikTakParameters p;
    p.lifetime = Range<float>(PARTICLE_TIKTAK_MINLIFETIME, PARTICLE_TIKTAK_MAXLIFETIME);
    p.size = Range<float>(PARTICLE_TIKTAK_MINSIZE, PARTICLE_TIKTAK_MAXSIZE);
    float lo = force * PARTICLE_TIKTAK_MIN_FORCE_SCALAR;
    float hi = force * PARTICLE_TIKTAK_MAX_FORCE_SCALAR;
    // A negative force turns the order of the two products round: with scalars of 0.5 and 1.5, a
    // force of -10 gives -5 and -15, swapped here so that the range runs from -15 to -5.
    if (hi < lo) {
        std::swap(lo, hi);
    }
    p.speed = Range<float>(lo, hi);
    p.x = Range<float>(xMin, xMax);
    return p;
}

} // namespace

ParticleEmitter* ParticleFactory::createTikTakEffect(float x, float y, float xMin, float xMax, float force)
{
    if (refusesValues("createTikTakEffect", {x, y, xMin, xMax, force})) {
        return nullptr;
    }
    return buildEmitter(new ParticleTikTakEffectBehavior(tikTakParameters(xMin, xMax, force)), x, y,
                        PARTICLE_TIKTAK_TEXTURE, PALETTES_COORDINATE_TIKTAK_X, PALETTES_COORDINATE_TIKTAK_Y,
                        PARTICLE_TIKTAK_PARTICLECOUNT);
}

ParticleEmitter* ParticleFactory::createLandingTikTak(float x, float y, int32_t xMin, int32_t xMax,
                                                      int32_t paletteColumn, int32_t paletteRow, float force)
{
    if (refusesValues("createLandingTikTak", {x, y, force})) {
        return nullptr;
    }
    const TikTakParameters parameters =
        tikTakParameters(static_cast<float>(xMin), static_cast<float>(xMax), force);
    return buildEmitter(new ParticleTikTakEffectBehavior(parameters), x, y, PARTICLE_TIKTAK_TEXTURE,
                        paletteColumn, paletteRow, PARTICLE_TIKTAK_PARTICLECOUNT);
}

ParticleEmitter* ParticleFactory::createAttemptJumpTikTak(float x, float y, float xMin, float xMax,
                                                          float strength)
{
    if (refusesValues("createAttemptJumpTikTak", {x, y, xMin, xMax, strength})) {
        return nullptr;
    }
    const TikTakParameters parameters =
        tikTakParameters(xMin, xMax, PARTICLE_TIKTAK_ATTEMPT_JUMP_FORCE * strength);
    return buildEmitter(new ParticleTikTakEffectBehavior(parameters), x, y, PARTICLE_TIKTAK_TEXTURE,
                        PALETTES_COORDINATE_TIKTAK_X, PALETTES_COORDINATE_TIKTAK_Y,
                        PARTICLE_TIKTAK_PARTICLECOUNT);
}

ParticleEmitter* ParticleFactory::createSplitWarp(float x, float y, const std::array<float, 7>& head,
                                                  uint32_t orientation, int32_t paletteColumn,
                                                  int32_t paletteRow)
{
    const float countScale = head[6];
    // The position and all seven head values are checked together. A NaN count scale has to be
    // caught here, since it would pass the test for a negative one below.
    if (refusesValues("createSplitWarp",
                      {x, y, head[0], head[1], head[2], head[3], head[4], head[5], countScale})) {
        return nullptr;
    }
    if (countScale < 0.0f) {
        logOncePerKey("createSplitWarp",
                      "ParticleFactory::createSplitWarp: a negative count scale builds nothing");
        return nullptr;
    }
    SplitWarpParameters parameters(Vector2(head[0], head[1]), Vector2(head[2], head[3]), head[4], head[5],
                                   countScale);
    parameters.lifetime = Range<float>(PARTICLE_SPLITWARP_MINLIFETIME, PARTICLE_SPLITWARP_MAXLIFETIME);
    parameters.orientation = static_cast<int32_t>(orientation);
    // Worked out in double and limited by shareOf, as a large finite scale could take the count
    // past int32_t. A base count of 50 at scale 1.5 would give 75.
    const double count = static_cast<double>(PARTICLE_SPLITWARP_COUNT) * static_cast<double>(countScale);
    return buildEmitter(new ParticleSplitWarpBehavior(parameters), x, y, PARTICLE_SPLITWARP_TEXTURE,
                        paletteColumn, paletteRow, shareOf(count, 1));
}

// Writes the area and orientation into the record and reads particlesPerWidth from it, so the
// preset must already be there and the behaviour must be made afterwards.
int32_t ParticleFactory::setUpWarpTileArea(WarpTileParameters& parameters, const Vector2& start,
                                           const Vector2& end, uint32_t orientation)
{
    parameters.areaX = Range<float>(start.x, end.x);
    parameters.areaY = Range<float>(start.y, end.y);
    parameters.orientation = orientation;
    // Only the side along the strip counts, and an orientation other than 0 measures along y. From
    // x = 10 to x = 16 at 5 particles per width gives 30, while an end before its start gives a
    // negative length and so a count of 0.
    const double length =
        orientation == 0 ? static_cast<double>(end.x) - start.x : static_cast<double>(end.y) - start.y;
    if (!std::isfinite(length)) {
        // A strip from a message without a length still gets its shimmer, at the most it may hold.
        logOncePerKey("setUpWarpTileArea",
                      "ParticleFactory::setUpWarpTileArea: a strip without a finite length "
                      "is built at the particle cap");
        return kMaxEmitterParticles;
    }
    return shareOf(length * parameters.particlesPerWidth, 1);
}

ParticleEmitter* ParticleFactory::createNeutralWarpTile(const Vector2& start, const Vector2& end,
                                                        int32_t paletteColumn, int32_t paletteRow,
                                                        uint32_t orientation)
{
    WarpTileParameters parameters = makeWarpTileParameters();
    // This is a statement of its own because C++ does not fix the order in which arguments are
    // evaluated: placed beside the new behaviour in the call below, it could run after the
    // behaviour was made, and the area would be missing.
    const int32_t count = setUpWarpTileArea(parameters, start, end, orientation);
    return buildEmitter(new ParticleNeutralWarpTileBehavior(parameters), start.x, start.y,
                        PARTICLE_TIKTAK_TEXTURE, paletteColumn, paletteRow, count);
}

ParticleEmitter* ParticleFactory::createPimWarpTile(const Vector2& start, const Vector2& end,
                                                    int32_t paletteColumn, int32_t paletteRow,
                                                    uint32_t orientation)
{
    WarpTileParameters parameters = makePimWarpTileParameters();
    const int32_t count = setUpWarpTileArea(parameters, start, end, orientation);
    return buildEmitter(new ParticleWarpTileBehavior(parameters), start.x, start.y, PARTICLE_TIKTAK_TEXTURE,
                        paletteColumn, paletteRow, count);
}

ParticleEmitter* ParticleFactory::createLoxWarpTile(const Vector2& start, const Vector2& end,
                                                    int32_t paletteColumn, int32_t paletteRow,
                                                    uint32_t orientation)
{
    WarpTileParameters parameters = makeLoxWarpTileParameters();
    const int32_t count = setUpWarpTileArea(parameters, start, end, orientation);
    return buildEmitter(new ParticleWarpTileBehavior(parameters), start.x, start.y, PARTICLE_TIKTAK_TEXTURE,
                        paletteColumn, paletteRow, count);
}

void ParticleFactory::createRegionParticles(ParticleAreaData area)
{
    const Rectanglei& cells = area.area;
    const float x = static_cast<float>(cells.left);
    const float y = static_cast<float>(cells.top);
    // The side is judged at the top left corner alone, so an area that crosses the split keeps one
    // set of rows for its whole extent.
    const int32_t firstRow = tileKindAtWorld(Vector2(x, y)) == 0 ? kLowerWorldFirstRow : kUpperWorldFirstRow;
    // Each emitter gets a truncated third, so up to two particles are lost: 10 by 8 cells at
    // density 0.5 make 40, and three emitters of 13 show 39.
    const int32_t count = shareOf(cellsOf(cells) * static_cast<double>(area.density), kRegionEmitters);
    const RegionParticleParameters parameters = regionParameters(area);
    // Each pass makes a new behaviour because buildEmitter takes over the one it gets; sharing one
    // would give it three owners.
    for (int32_t i = 0; i < kRegionEmitters; ++i) {
        (void)buildEmitter(new RegionParticleBehavior(parameters, true), x, y, PARTICLE_REGION_TEXTURE_NAME,
                           PALETTES_COORDINATE_REGION_PARTICLE, firstRow + i, count);
    }
}

void ParticleFactory::createPlatinumTransform(ParticleAreaData area)
{
    const Rectanglei& cells = area.area;
    const float x = static_cast<float>(cells.left);
    const float y = static_cast<float>(cells.top);
    const int32_t colours = SCOREMAN_TRANSFORM_PARTICLE_COLOR_COUNT;
    // With 4 colours, an area worth 100 particles gives 25 to each emitter. With a colour count of
    // 0, shareOf avoids the division and the loop builds nothing.
    const int32_t count = shareOf(cellsOf(cells) * static_cast<double>(area.density), colours);
    const RegionParticleParameters parameters = regionParameters(area);
    for (int32_t i = 0; i < colours; ++i) {
        (void)buildEmitter(new RegionParticleBehavior(parameters, false), x, y, PARTICLE_REGION_TEXTURE_NAME,
                           SCOREMAN_TRANSFORM_SWATCH_ID_X_PLATINUM,
                           SCOREMAN_TRANSFORM_SWATCH_ID_Y_PLATINUM + i, count);
    }
}

// The count comes from a machine's message: a negative one builds nothing; the build caps it.
ParticleEmitter* ParticleFactory::createSmoke(float x, float y, int32_t count, float spread,
                                              float lifetimeMin, float lifetimeMax)
{
    if (refusesValues("createSmoke", {x, y, spread, lifetimeMin, lifetimeMax})) {
        return nullptr;
    }
    // A count of 0 passes this test. The log key is the same as for the value check above, so only
    // the first of the two reasons to occur is logged.
    if (count < 0) {
        logOncePerKey("createSmoke", "ParticleFactory::createSmoke: a negative count builds nothing");
        return nullptr;
    }
    SmokeParameters parameters;
    parameters.source = Vector2(x, y);
    parameters.lifetime = Range<float>(lifetimeMin, lifetimeMax);
    parameters.size = Range<float>(PARTICLE_SMOKE_MIN_SIZE, PARTICLE_SMOKE_MAX_SIZE);
    parameters.speed = Range<float>(PARTICLE_SMOKE_MIN_VELOCITY, PARTICLE_SMOKE_MAX_VELOCITY);
    parameters.spread = spread;
    return buildEmitter(new ParticleSmokeBehavior(parameters), x, y, PARTICLE_SMOKE_TEXTURE,
                        PALETTES_COORDINATE_SPLIT_X, PALETTES_COORDINATE_SPLIT_Y, count);
}
