/*
 * Builds the particle bursts for deaths and bounces and hands them to the particle manager. Each
 * creator picks a parameter preset, a count, a texture and a palette cell, wraps the preset in a
 * new behaviour and ends in buildEmitter, directly or through scaledBurst. That function takes a
 * matching retired emitter or makes a new one, places it, gives it the behaviour and registers it.
 * Creators that use a scale check it before allocating, and return null when it is refused.
 */
#include "Particles/ParticleFactory.h"

#include "Particles/ObjectDeathParameters.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleEnemyDeathEmpty.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleObjectDeathBehavior.h"
#include "Particles/detail/FactoryLog.h"
#include "Particles/detail/TileKind.h"

#include "Foundation/Constants.h"

#include <cmath>
#include <cstdio>

namespace {

// One size class of enemy burst: its preset, count and texture constants.
struct EnemyDeathRow
{
    ObjectDeathParameters (*preset)(const Vector2&);
    // The tables hold addresses instead of values, so a constant is read when a burst is made and
    // the tables don't depend on the order in which globals of different files are initialised.
    const int32_t* count;
    const std::string* texture;
};

const EnemyDeathRow kEnemyDeathRows[] = {
    {makeEnemyDeathParameters, &PARTICLE_ENEMYDEATH_COUNT, &PARTICLE_ENEMYDEATH_TEXTURE},
    {makeMedEnemyDeathParameters, &PARTICLE_MEDENEMYDEATH_COUNT, &PARTICLE_MEDENEMYDEATH_TEXTURE},
    {makeBigEnemyDeathParameters, &PARTICLE_BIGENEMYDEATH_COUNT, &PARTICLE_BIGENEMYDEATH_TEXTURE},
    {makeBossEnemyDeathParameters, &PARTICLE_BOSSENEMYDEATH_COUNT, &PARTICLE_BOSSENEMYDEATH_TEXTURE},
};

// One size class of the empty-enemy effect, with its alpha bounds.
struct EmptyDeathRow
{
    ObjectDeathParameters (*preset)(const Vector2&);
    const int32_t* count;
    const std::string* texture;
    const float* alphaMin;
    const float* alphaMax;
};

// There are three rows here against four in the enemy table, so variant 3 finds an enemy burst but
// no row in this one.
const EmptyDeathRow kEmptyDeathRows[] = {
    {makeEnemyDeathEmptyParameters, &PARTICLE_ENEMYDEATH_EMPTY_COUNT, &PARTICLE_ENEMYDEATH_EMPTY_TEXTURE,
     &PARTICLE_ENEMYDEATH_EMPTY_SMOKE_DENSITY_MIN, &PARTICLE_ENEMYDEATH_EMPTY_SMOKE_DENSITY_MAX},
    {makeMedEnemyDeathEmptyParameters, &PARTICLE_MEDENEMYDEATH_EMPTY_COUNT,
     &PARTICLE_MEDENEMYDEATH_EMPTY_TEXTURE, &PARTICLE_MEDENEMYDEATH_EMPTY_SMOKE_DENSITY_MIN,
     &PARTICLE_MEDENEMYDEATH_EMPTY_SMOKE_DENSITY_MAX},
    {makeBigEnemyDeathEmptyParameters, &PARTICLE_BIGENEMYDEATH_EMPTY_COUNT,
     &PARTICLE_BIGENEMYDEATH_EMPTY_TEXTURE, &PARTICLE_BIGENEMYDEATH_EMPTY_SMOKE_DENSITY_MIN,
     &PARTICLE_BIGENEMYDEATH_EMPTY_SMOKE_DENSITY_MAX},
};

// One size of soul burst: the ring radius and count constants.
struct ObjectDeathRow
{
    const float* radius;
    // This count is a float, unlike the integer counts of the other tables, so it goes through
    // truncatedCount on its way to an integer.
    const float* count;
};

const ObjectDeathRow kObjectDeathRows[] = {
    {&ENEMY_SIZE, &PARTICLE_ENEMYDEATH_SOUL_COUNT},
    {&ENEMY_BIG_BOUNCER_SIZE, &PARTICLE_ENEMYDEATH_SOUL_COUNT_MEDIUM},
    {&ENEMY_HUGE_CRAWLER_WIDTH, &PARTICLE_ENEMYDEATH_SOUL_COUNT_LARGE},
    {&ENEMY_BOSS_CRAWLER_WIDTH, &PARTICLE_ENEMYDEATH_SOUL_COUNT_BOSS},
};

// Serves as the number of bursts, as the number of palette rows used and as the divisor of the
// particle count.
constexpr int32_t kTripleBursts = 3;

// Deduces the table's length, so adding a row needs no change here. An index outside the table
// gives null, and the creators then keep their default parameters and a count of 0.
template <typename Row, size_t N> const Row* rowOf(const Row (&rows)[N], int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? &rows[index] : nullptr;
}

// A count truncated towards zero, worked out in double so that a huge value saturates at the cap
// instead of overflowing; NaN and values below 1 give 0.
int32_t truncatedCount(double value)
{
    // Written as a negation because every comparison with NaN is false: NaN ends up here instead
    // of reaching the cast.
    if (!(value > 0.0)) {
        return 0;
    }
    // Catches infinity as well. Converting a double that doesn't fit an int32_t is undefined, so
    // the cap is applied before the cast.
    if (!(value < ParticleFactory::kMaxEmitterParticles)) {
        return ParticleFactory::kMaxEmitterParticles;
    }
    return static_cast<int32_t>(value);
}

int32_t scaledCount(int32_t count, float scale)
{
    // The fraction is dropped, not rounded: 15 particles at a scale of 0.5 make 7.5 and give 7.
    return truncatedCount(static_cast<double>(count) * static_cast<double>(scale));
}

// Scales come from messages: a negative or non-finite one builds nothing, logged once per creator.
bool refusesScale(const char* creator, float scale)
{
    // A scale of 0 is accepted. It leads to a count of 0, which buildEmitter raises to a single
    // particle.
    if (std::isfinite(scale) && scale >= 0.0f) {
        return false;
    }
    char line[160];
    // snprintf cuts a line that is too long and still terminates it, so a long creator name only
    // shortens the message.
    std::snprintf(line, sizeof line, "ParticleFactory::%s: a scale of %g builds nothing", creator,
                  static_cast<double>(scale));
    logOncePerKey(creator, line);
    return true;
}

// A burst of the preset whose count is the count constant times the scale; a bad scale builds nothing.
ParticleEmitter* scaledBurst(ParticleFactory& factory, const char* creator, float scale,
                             const ObjectDeathParameters& parameters, float x, float y,
                             const std::string& texture, int32_t paletteColumn, int32_t paletteRow,
                             int32_t count)
{
    // Tested before the behaviour is allocated, so a refusal leaves nothing to free.
    if (refusesScale(creator, scale)) {
        return nullptr;
    }
    return factory.buildEmitter(new ParticleObjectDeathBehavior(parameters), x, y, texture, paletteColumn,
                                paletteRow, scaledCount(count, scale));
}

} // namespace

// The common end of the creators. It takes over the behaviour, which the emitter later deletes, so
// each call needs a freshly allocated one. The returned pointer is for further setup by the
// caller; the emitter has already been handed to the manager.
ParticleEmitter* ParticleFactory::buildEmitter(ParticleBehavior* behaviour, float x, float y,
                                               const std::string& textureName, int32_t paletteColumn,
                                               int32_t paletteRow, int32_t count)
{
    // Has to happen before the casts to unsigned below, where a negative count would turn into a
    // huge one. Counts of 0 or less become 1, so an emitter has at least one particle.
    count = count < 1 ? 1 : (count > kMaxEmitterParticles ? kMaxEmitterParticles : count);
    ParticleEmitter* emitter =
        manager->takeRetired(static_cast<uint32_t>(count), textureName, paletteColumn, paletteRow);
    // The manager had no retired emitter to give for this count, texture and palette cell.
    if (emitter == nullptr) {
        emitter = new ParticleEmitter(static_cast<uint32_t>(count), textureName, paletteColumn, paletteRow);
    }
    // World y is negated for the scene, where y points up: (30, 40) is placed at (30, -40). The
    // position is set before the behaviour, so the emitter already stands in its place when the
    // behaviour is attached.
    emitter->setPosition(Vectormath::Aos::Vector3(x, -y, Z_DEPTHS_PARTICLES));
    emitter->setBehaviour(behaviour);
    // Added last, when the emitter has both its position and its behaviour.
    manager->add(emitter);
    return emitter;
}

ParticleEmitter* ParticleFactory::createEnemyDeath(float x, float y, float scale, int32_t paletteColumn,
                                                   int32_t paletteRow, const Vector2& velocity,
                                                   int32_t variant, bool upwardOnly, bool enemyTexture)
{
    if (refusesScale("createEnemyDeath", scale)) {
        return nullptr;
    }
    ObjectDeathParameters parameters;
    // The texture name is pointed at, not copied: an effect made in play takes no block of the heap.
    static const std::string kNoTexture;
    // Points at a static string or at a texture constant, both of which outlive the call, so the
    // pointer stays valid until buildEmitter has used it.
    const std::string* texture = &kNoTexture;
    int32_t count = 0;
    if (const EnemyDeathRow* row = rowOf(kEnemyDeathRows, variant)) {
        parameters = row->preset(velocity);
        count = scaledCount(*row->count, scale);
        texture = row->texture;
    }
    // Replaces only the texture; the motion and the count remain those of the enemy variant, and
    // the override also applies to a variant without a row.
    if (!enemyTexture) {
        texture = &PARTICLE_PLAYERDEATH_TEXTURE;
    }
    // Must follow the row lookup, because assigning the preset overwrites the whole structure.
    parameters.upwardOnly = upwardOnly ? 1 : 0;
    return buildEmitter(new ParticleObjectDeathBehavior(parameters), x, y, *texture, paletteColumn, paletteRow,
                        count);
}

ParticleEmitter* ParticleFactory::createEnemyDeathEmpty(float x, float y, float scale, int32_t paletteColumn,
                                                        int32_t paletteRow, const Vector2& velocity,
                                                        int32_t variant, bool upwardOnly)
{
    (void)createEnemyDeath(x, y, scale, paletteColumn, paletteRow, velocity, variant, upwardOnly, true);
    // The ordinary enemy burst above has its own check of the same scale, so a bad one builds
    // neither effect. With a good scale two emitters are made, and only the second is returned;
    // the first is left to the manager.
    if (refusesScale("createEnemyDeathEmpty", scale)) {
        return nullptr;
    }
    ObjectDeathParameters parameters;
    Range<float> alpha;
    static const std::string kNoTexture;
    const std::string* texture = &kNoTexture;
    int32_t count = 0;
    if (const EmptyDeathRow* row = rowOf(kEmptyDeathRows, variant)) {
        // This part gets no launch velocity of its own; the velocity passed in goes only to the
        // ordinary burst.
        parameters = row->preset(Vector2(0.0f, 0.0f));
        // Read from the constants at this moment and handed to the behaviour, which fades from the
        // maximum to the minimum over a particle's life.
        alpha = Range<float>(*row->alphaMin, *row->alphaMax);
        count = scaledCount(*row->count, scale);
        texture = row->texture;
    }
    parameters.upwardOnly = upwardOnly ? 1 : 0;
    return buildEmitter(new ParticleEnemyDeathEmpty(parameters, alpha), x, y, *texture, paletteColumn,
                        paletteRow, count);
}

ParticleEmitter* ParticleFactory::createPlayerDeath(float x, float y, float scale, int32_t paletteColumn,
                                                    int32_t paletteRow, const Vector2& velocity)
{
    // The velocity enters through the preset, and the scale changes only the number of particles.
    return scaledBurst(*this, "createPlayerDeath", scale, makePlayerDeathParameters(velocity), x, y,
                       PARTICLE_PLAYERDEATH_TEXTURE, paletteColumn, paletteRow, PARTICLE_PLAYERDEATH_COUNT);
}

ParticleEmitter* ParticleFactory::createFinDeath(float x, float y, float scale, int32_t paletteColumn,
                                                 int32_t paletteRow)
{
    return scaledBurst(*this, "createFinDeath", scale, makeFinDeathParameters(), x, y,
                       PARTICLE_FINDEATH_TEXTURE, paletteColumn, paletteRow, PARTICLE_FINDEATH_COUNT);
}

ParticleEmitter* ParticleFactory::createBubbleDeath(float x, float y, float /*scale*/, float radius)
{
    // The palette row depends on the kind of tile at the burst's world position: kind 0 takes the
    // first swatch, any other kind the second. The scale is ignored, so it is not checked either
    // and the count is used as it stands.
    const int32_t row = tileKindAtWorld(Vector2(x, y)) == 0 ? SHADER_SWATCH_DOWN_2 : SHADER_SWATCH_UP_2;
    return buildEmitter(new ParticleObjectDeathBehavior(makeBubbleDeathParameters(radius)), x, y,
                        PARTICLE_BUBBLEDEATH_TEXTURE, SHADER_PALETTE_COLUMN, row, PARTICLE_BUBBLEDEATH_COUNT);
}

ParticleEmitter* ParticleFactory::createDiamondDeath(float x, float y, float scale, int32_t paletteColumn,
                                                     int32_t paletteRow)
{
    return scaledBurst(*this, "createDiamondDeath", scale, makeDiamondDeathParameters(), x, y,
                       PARTICLE_DIAMONDDEATH_TEXTURE, paletteColumn, paletteRow, PARTICLE_DIAMONDDEATH_COUNT);
}

ParticleEmitter* ParticleFactory::createDiamondBounce(float x, float y, float scale, int32_t paletteColumn,
                                                      int32_t paletteRow)
{
    return scaledBurst(*this, "createDiamondBounce", scale, makeDiamondBounceParameters(), x, y,
                       PARTICLE_DIAMONDBOUNCE_TEXTURE, paletteColumn, paletteRow,
                       PARTICLE_DIAMONDBOUNCE_COUNT);
}

ParticleEmitter* ParticleFactory::createCoreDeath(float x, float y, float scale, int32_t paletteColumn,
                                                  int32_t paletteRow)
{
    return scaledBurst(*this, "createCoreDeath", scale, makeCoreDeathParameters(), x, y,
                       PARTICLE_COREDEATH_TEXTURE, paletteColumn, paletteRow, PARTICLE_COREDEATH_COUNT);
}

ParticleEmitter* ParticleFactory::createMachineDeath(float x, float y, int32_t paletteColumn,
                                                     int32_t paletteRow)
{
    // Takes no scale, so the count constant goes straight to buildEmitter and nothing is refused.
    return buildEmitter(new ParticleObjectDeathBehavior(makeMachineDeathParameters()), x, y,
                        PARTICLE_MACHINEDEATH_TEXTURE, paletteColumn, paletteRow,
                        PARTICLE_MACHINEDEATH_COUNT);
}

void ParticleFactory::createTripleObjectDeath(float x, float y)
{
    // Rows 1-3 of the region column on the up side, 4-6 elsewhere.
    const int32_t firstRow = tileKindAtWorld(Vector2(x, y)) == 0 ? 1 : 4;
    // Three emitters at the same point share the particles, each with its own behaviour and its
    // own palette row. The division drops the remainder: a count of 50 would give 16 each, 48 in
    // all. None of them is returned.
    for (int32_t i = 0; i < kTripleBursts; ++i) {
        (void)buildEmitter(new ParticleObjectDeathBehavior(makeSecretDiamondDeathParameters()), x, y,
                           PARTICLE_SECRETDIAMOND_DEATH_TEXTURE, PALETTES_COORDINATE_REGION_PARTICLE,
                           firstRow + i, PARTICLE_SECRETDIAMOND_DEATH_COUNT / kTripleBursts);
    }
}

ParticleEmitter* ParticleFactory::createObjectDeath(float x, float y, int32_t sizeVariant, bool upwardOnly)
{
    // A size variant without a row keeps both zeros and still yields an emitter, with radius 0 and
    // the single particle that buildEmitter insists on.
    float radius = 0.0f;
    int32_t count = 0;
    if (const ObjectDeathRow* row = rowOf(kObjectDeathRows, sizeVariant)) {
        radius = *row->radius;
        count = truncatedCount(static_cast<double>(*row->count));
    }
    // Uses the bubble preset and texture for the soul burst; the radius from the table, the count
    // and the palette cell set it apart.
    ObjectDeathParameters parameters = makeBubbleDeathParameters(radius);
    parameters.upwardOnly = upwardOnly ? 1 : 0;
    return buildEmitter(new ParticleObjectDeathBehavior(parameters), x, y, PARTICLE_BUBBLEDEATH_TEXTURE,
                        PALETTES_COORDINATE_ENEMY_SOUL_X, PALETTES_COORDINATE_ENEMY_SOUL_Y, count);
}
