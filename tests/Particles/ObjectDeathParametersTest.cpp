/*
 * Checks the parameter sets that the death-effect preset functions return against a table of
 * expected numbers. Each table row pairs a preset with its values, and one test walks the table,
 * calls the row's function and compares the result field by field. Presets that need an argument
 * are wrapped so that all of them fit one function pointer type. The same pointer later tells
 * which rows should carry an object velocity.
 */
#include "Particles/ObjectDeathParameters.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. The two-element arrays hold the expected min first and max second, and
// rows are filled by position, so a field added or moved here has to be added or moved in every
// row.
struct PresetCase
{
    const char* name;
    // Takes no arguments, so a preset that needs one goes in through withVelocity or a wrapper
    // such as bubble.
    ObjectDeathParameters (*build)();
    float lifetime[2];
    float size[2];
    // The upper end of a range centred on zero: 10 stands for -10 to 10.
    float rotation;
    float speed[2];
    float fadePercent;
    float gravity;
    float airFriction;
    float spawnRadius;
    uint32_t tinted;
};

// The components differ in size and sign and neither is zero, so a swapped, negated or dropped one
// fails the comparison.
const Vector2 kVelocity(3.0f, -4.0f);

// The presets that take an object velocity, called with kVelocity.
template <ObjectDeathParameters (*F)(const Vector2&)> ObjectDeathParameters withVelocity()
{
    // F is a template argument, not a captured value, so each preset gets its own plain function
    // whose address fits PresetCase::build.
    return F(kVelocity);
}

ObjectDeathParameters bubble()
{
    // The argument comes back as the spawn radius, 13.75 in the bubble row.
    return makeBubbleDeathParameters(13.75f);
}

// Every preset at the built-in constants.
const PresetCase kPresets[] = {
    {"player",
     withVelocity<makePlayerDeathParameters>,
     {0.5f, 2.0f},
     {2.0f, 6.0f},
     0.0f,
     {10.0f, 60.0f},
     50.0f,
     -60.0f,
     0.96f,
     0.0f,
     1},
    {"enemy",
     withVelocity<makeEnemyDeathParameters>,
     {0.7f, 1.7f},
     {2.0f, 8.0f},
     10.0f,
     {45.0f, 70.0f},
     50.0f,
     -60.0f,
     0.95f,
     2.8f,
     0},
    {"medium enemy",
     withVelocity<makeMedEnemyDeathParameters>,
     {0.7f, 1.7f},
     {2.0f, 9.0f},
     10.0f,
     {30.0f, 100.0f},
     50.0f,
     -60.0f,
     0.95f,
     5.6f,
     0},
    {"big enemy",
     withVelocity<makeBigEnemyDeathParameters>,
     {0.5f, 2.3f},
     {2.0f, 10.0f},
     20.0f,
     {20.0f, 150.0f},
     50.0f,
     -60.0f,
     0.94f,
     13.75f,
     0},
    {"boss enemy",
     withVelocity<makeBossEnemyDeathParameters>,
     {0.5f, 2.3f},
     {2.0f, 10.0f},
     20.0f,
     {20.0f, 150.0f},
     50.0f,
     -60.0f,
     0.94f,
     23.5f,
     0},
    {"empty enemy",
     withVelocity<makeEnemyDeathEmptyParameters>,
     {0.7f, 1.7f},
     {2.0f, 8.0f},
     0.0f,
     {-2.0f, -10.0f},
     50.0f,
     -60.0f,
     0.95f,
     2.8f,
     0},
    {"empty medium enemy",
     withVelocity<makeMedEnemyDeathEmptyParameters>,
     {0.7f, 1.7f},
     {2.0f, 9.0f},
     0.0f,
     {2.0f, 10.0f},
     50.0f,
     -60.0f,
     0.95f,
     5.6f,
     0},
    {"empty big enemy",
     withVelocity<makeBigEnemyDeathEmptyParameters>,
     {0.5f, 2.3f},
     {2.0f, 10.0f},
     0.0f,
     {2.0f, 10.0f},
     50.0f,
     -60.0f,
     0.94f,
     13.75f,
     0},
    {"fin",
     makeFinDeathParameters,
     {0.7f, 1.2f},
     {3.0f, 7.0f},
     10.0f,
     {25.0f, 80.0f},
     70.0f,
     -80.0f,
     0.98f,
     0.0f,
     0},
    {"diamond",
     makeDiamondDeathParameters,
     {0.3f, 0.8f},
     {2.0f, 5.0f},
     10.0f,
     {5.0f, 40.0f},
     50.0f,
     -60.0f,
     0.98f,
     0.0f,
     0},
    {"bubble", bubble, {0.2f, 1.4f}, {2.0f, 8.0f}, 10.0f, {50.0f, 60.0f}, 20.0f, -20.0f, 0.9f, 13.75f, 0},
    {"core",
     makeCoreDeathParameters,
     {0.3f, 0.8f},
     {2.0f, 7.0f},
     10.0f,
     {5.0f, 40.0f},
     50.0f,
     -60.0f,
     0.98f,
     0.0f,
     0},
    {"diamond bounce",
     makeDiamondBounceParameters,
     {0.3f, 0.8f},
     {2.0f, 4.0f},
     10.0f,
     {5.0f, 20.0f},
     50.0f,
     -60.0f,
     0.98f,
     0.0f,
     0},
    {"machine",
     makeMachineDeathParameters,
     {1.0f, 3.0f},
     {2.0f, 12.0f},
     40.0f,
     {25.0f, 60.0f},
     50.0f,
     -60.0f,
     0.98f,
     0.0f,
     0},
    {"secret diamond",
     makeSecretDiamondDeathParameters,
     {0.5f, 2.3f},
     {2.0f, 10.0f},
     10.0f,
     {20.0f, 150.0f},
     50.0f,
     -60.0f,
     0.94f,
     0.0f,
     0},
};

// Tells the rows apart by function address. Rows not listed here count as taking a velocity, so a
// new preset without one must be added or the test expects kVelocity from it.
bool takesVelocity(const PresetCase& c)
{
    return c.build != makeFinDeathParameters && c.build != makeDiamondDeathParameters && c.build != bubble &&
           c.build != makeCoreDeathParameters && c.build != makeDiamondBounceParameters &&
           c.build != makeMachineDeathParameters && c.build != makeSecretDiamondDeathParameters;
}

} // namespace

TEST(ObjectDeathParameters, EveryPresetFillsItsRowFromItsConstants)
{
    for (const PresetCase& c : kPresets) {
        // Names the row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        const ObjectDeathParameters p = c.build();
        EXPECT_FLOAT_EQ(p.lifetime.min, c.lifetime[0]);
        EXPECT_FLOAT_EQ(p.lifetime.max, c.lifetime[1]);
        EXPECT_FLOAT_EQ(p.size.min, c.size[0]);
        EXPECT_FLOAT_EQ(p.size.max, c.size[1]);
        EXPECT_FLOAT_EQ(p.rotationSpeed.min, -c.rotation);
        EXPECT_FLOAT_EQ(p.rotationSpeed.max, c.rotation);
        EXPECT_FLOAT_EQ(p.speed.min, c.speed[0]);
        EXPECT_FLOAT_EQ(p.speed.max, c.speed[1]);
        EXPECT_FLOAT_EQ(p.fadePercent, c.fadePercent);
        EXPECT_FLOAT_EQ(p.gravity, c.gravity);
        EXPECT_FLOAT_EQ(p.airFriction, c.airFriction);
        EXPECT_FLOAT_EQ(p.spawnRadius, c.spawnRadius);
        EXPECT_EQ(p.tinted, c.tinted);
        // The creators set it, never a preset.
        EXPECT_EQ(p.upwardOnly, 0u);
        const Vector2 expected = takesVelocity(c) ? kVelocity : Vector2(0.0f, 0.0f);
        // Compared exactly, as the velocity should pass through the preset without arithmetic.
        EXPECT_EQ(p.objectVelocity.x, expected.x);
        EXPECT_EQ(p.objectVelocity.y, expected.y);
    }
}
