/*
 * Exercises PCoreGLFixedFunctionState as a plain value object: GL headers supply enumerants only,
 * and no context is set up. The tests size the stream and parameter mappings first, because
 * entries are accepted only below the current count, then write and read them back. Texture unit
 * setters are judged by two outputs together, the returned result and the mask of touched units.
 * Further tests cover copying between states and the static name lookups. Every test builds its
 * own state, so none depends on another having run.
 */
#include "render/gl/PCoreGLFixedFunctionState.h"

#include "base/PError.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

namespace {

using namespace Ruviv;

// Too large and negative counts both land on 8, while 0 is kept as a real count, so zero lights
// can be asked for.
TEST(PCoreGLFixedFunctionState, LightCountsAboveEightOrBelowZeroBecomeEight)
{
    struct Case
    {
        int32_t given;
        uint32_t stored;
    };
    // 8 is the last value stored as given; 12 lies above the range and -1 below it, and both are
    // stored as 8.
    constexpr Case kCases[] = {{0, 0}, {2, 2}, {8, 8}, {12, 8}, {-1, 8}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.given);
        PCoreGLFixedFunctionState state;
        state.setLightCount(c.given);
        EXPECT_EQ(state.getLightCount(), c.stored);
    }
}

TEST(PCoreGLFixedFunctionState, GrowingMappingsKeepsValuesAndFillsUnusedOnes)
{
    PCoreGLFixedFunctionState state;
    // The counts must be set before any mapping is written, since a setter refuses an index at or
    // beyond the count.
    ASSERT_EQ(state.setStreamMappingCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(state.setParameterMappingCount(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(state.setStreamMapping(0, kFixedStreamVertex), PE_RESULT_NO_ERROR);
    EXPECT_EQ(state.setStreamMapping(1, kFixedStreamTexCoord0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(state.setParameterMapping(0, kFixedParameterDiffuse), PE_RESULT_NO_ERROR);
    // With a count of 2 the valid indices are 0 and 1, so index 2 is the first one refused.
    EXPECT_EQ(state.setStreamMapping(2, 0), PE_RESULT_OUT_OF_RANGE);
    // Growing from 2 to 4 has to keep entries 0 and 1 and give the new entries 2 and 3 the unused
    // value rather than leave them undefined.
    ASSERT_EQ(state.setStreamMappingCount(4), PE_RESULT_NO_ERROR);
    ASSERT_EQ(state.setParameterMappingCount(3), PE_RESULT_NO_ERROR);
    const uint32_t streams[] = {kFixedStreamVertex, kFixedStreamTexCoord0, kFixedStreamUnused,
                                kFixedStreamUnused};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state.getStreamMapping(i), streams[i]) << i;
    }
    EXPECT_EQ(state.getParameterMapping(0), kFixedParameterDiffuse);
    EXPECT_EQ(state.getParameterMapping(2), kFixedParameterUnused);
    // Shrinking lowers the count; what lies beyond it reads as unused.
    ASSERT_EQ(state.setStreamMappingCount(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(state.getStreamMappingCount(), 1u);
    EXPECT_EQ(state.getStreamMapping(1), kFixedStreamUnused);
    // Index 1 was writable while the count was 4; after shrinking to 1 the same index is refused,
    // so the check follows the current count and not the largest one reached.
    EXPECT_EQ(state.setStreamMapping(1, 0), PE_RESULT_OUT_OF_RANGE);
    // The value is stored unchecked.
    EXPECT_EQ(state.setParameterMapping(1, 77), PE_RESULT_NO_ERROR);
    // 77 lies past the last named parameter, 39, yet it reads back unchanged. Code that uses a
    // mapping cannot assume it has a name.
    EXPECT_EQ(state.getParameterMapping(1), 77u);
}

TEST(PCoreGLFixedFunctionState, TextureUnitSettersCheckTheirArgumentsAndMarkTheUnit)
{
    const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    // The setter is a plain function pointer, so the lambdas below can capture nothing; the colour
    // reaches them as an argument instead.
    struct Case
    {
        const char* name;
        PResult (*set)(PCoreGLFixedFunctionState& state, const float* colour);
        PResult result;
        uint32_t mask;
    };
    // The masks pin down the order of checks inside the setters. A bad unit, a null colour, a bad
    // coordinate or a bad mode is caught before the unit is marked, leaving 0. The pname of the
    // colour setter is checked after marking, so that failure still leaves its bit.
    const Case kCases[] = {
        {"env colour",
         [](PCoreGLFixedFunctionState& s, const float* c) {
             return s.setTextureEnvColor(2, GL_TEXTURE_ENV_COLOR, c);
         },
         PE_RESULT_NO_ERROR, 1u << 2},
        {"env colour, null colour",
         [](PCoreGLFixedFunctionState& s, const float*) {
             return s.setTextureEnvColor(2, GL_TEXTURE_ENV_COLOR, nullptr);
         },
         PE_RESULT_NULL_POINTER_ARGUMENT, 0},
        {"env colour, unit 16",
         [](PCoreGLFixedFunctionState& s, const float* c) {
             return s.setTextureEnvColor(16, GL_TEXTURE_ENV_COLOR, c);
         },
         PE_RESULT_OUT_OF_RANGE, 0},
        {"env colour, wrong pname keeps the mark",
         [](PCoreGLFixedFunctionState& s, const float* c) {
             // The call fails, yet bit 3 stays set: a marked unit does not prove that the last
             // call on it succeeded.
             return s.setTextureEnvColor(3, GL_TEXTURE_ENV_MODE, c);
         },
         PE_RESULT_INVALID_ARGUMENT, 1u << 3},
        {"env mode, other pname ignored",
         [](PCoreGLFixedFunctionState& s, const float*) {
             // Unlike the colour setter, the mode setter reports success for a pname it does not
             // handle, and it still marks the unit. Unit 15 is also the highest one accepted.
             return s.setTextureEnvMode(15, GL_TEXTURE_ENV_COLOR, GL_ADD);
         },
         PE_RESULT_NO_ERROR, 1u << 15},
        {"env mode, unit 16",
         [](PCoreGLFixedFunctionState& s, const float*) {
             return s.setTextureEnvMode(16, GL_TEXTURE_ENV_MODE, GL_ADD);
         },
         PE_RESULT_OUT_OF_RANGE, 0},
        {"tex gen",
         [](PCoreGLFixedFunctionState& s, const float*) {
             return s.setTexGenMode(1, GL_R, GL_REFLECTION_MAP);
         },
         PE_RESULT_NO_ERROR, 1u << 1},
        {"tex gen, bad coordinate",
         [](PCoreGLFixedFunctionState& s, const float*) {
             return s.setTexGenMode(1, GL_TEXTURE_2D, GL_SPHERE_MAP);
         },
         PE_RESULT_OUT_OF_RANGE, 0},
        {"tex gen, bad mode",
         [](PCoreGLFixedFunctionState& s, const float*) { return s.setTexGenMode(1, GL_S, GL_REPLACE); },
         PE_RESULT_OUT_OF_RANGE, 0},
        {"tex gen enable",
         [](PCoreGLFixedFunctionState& s, const float*) { return s.setTexGenEnabled(0, true); },
         PE_RESULT_NO_ERROR, 1u},
        {"tex gen enable, unit 16",
         [](PCoreGLFixedFunctionState& s, const float*) { return s.setTexGenEnabled(16, true); },
         PE_RESULT_OUT_OF_RANGE, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case means the mask can hold only the bit set by this one call.
        PCoreGLFixedFunctionState state;
        EXPECT_EQ(c.set(state, colour), c.result);
        EXPECT_EQ(state.getTextureUnitMask(), c.mask);
    }
    PCoreGLFixedFunctionState state;
    ASSERT_EQ(state.setTextureEnvMode(4, GL_TEXTURE_ENV_MODE, GL_ADD), PE_RESULT_NO_ERROR);
    ASSERT_EQ(state.setTextureEnvColor(4, GL_TEXTURE_ENV_COLOR, colour), PE_RESULT_NO_ERROR);
    // Coordinates S, T, R and Q index the mode array as 0 to 3, so GL_Q is read back from element
    // 3 below.
    ASSERT_EQ(state.setTexGenMode(4, GL_Q, GL_EYE_LINEAR), PE_RESULT_NO_ERROR);
    EXPECT_EQ(state.getTextureUnit(4).envMode, static_cast<uint32_t>(GL_ADD));
    EXPECT_EQ(state.getTextureUnit(4).envColor[1], 0.25f);
    EXPECT_EQ(state.getTextureUnit(4).texGenMode[3], static_cast<uint32_t>(GL_EYE_LINEAR));
    // Untouched units keep GL_REPLACE and white.
    EXPECT_EQ(state.getTextureUnit(5).envMode, static_cast<uint32_t>(GL_REPLACE));
    EXPECT_EQ(state.getTextureUnit(5).envColor[0], 1.0f);
}

TEST(PCoreGLFixedFunctionState, CopyTakesEverything)
{
    PCoreGLFixedFunctionState source;
    ASSERT_EQ(source.setStreamMappingCount(3), PE_RESULT_NO_ERROR);
    ASSERT_EQ(source.setParameterMappingCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(source.setStreamMapping(2, kFixedStreamNormal), PE_RESULT_NO_ERROR);
    ASSERT_EQ(source.setParameterMapping(1, kFixedParameterTexMatrix0 + 2), PE_RESULT_NO_ERROR);
    source.setLightCount(3);
    ASSERT_EQ(source.setTexGenEnabled(7, true), PE_RESULT_NO_ERROR);
    PCoreGLFixedFunctionState copy;
    // The target starts with five stream mappings, more than the source's three, so the copy must
    // replace the count and not merely overwrite the first entries.
    ASSERT_EQ(copy.setStreamMappingCount(5), PE_RESULT_NO_ERROR);
    // A null source is reported as an error, and the same object then accepts a valid copy.
    EXPECT_EQ(copy.copyFrom(nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
    ASSERT_EQ(copy.copyFrom(&source), PE_RESULT_NO_ERROR);
    EXPECT_EQ(copy.getStreamMappingCount(), 3u);
    EXPECT_EQ(copy.getStreamMapping(2), kFixedStreamNormal);
    EXPECT_EQ(copy.getParameterMapping(1), kFixedParameterTexMatrix0 + 2);
    EXPECT_EQ(copy.getLightCount(), 3u);
    EXPECT_EQ(copy.getTextureUnitMask(), 1u << 7);
    EXPECT_TRUE(copy.getTextureUnit(7).texGenEnabled);
}

TEST(PCoreGLFixedFunctionState, MappingNamesCoverTheirTables)
{
    struct Case
    {
        uint32_t value;
        const char* stream;
        const char* parameter;
    };
    // The two tables share values but not meaning. Streams run st0 to st15 at 3 to 18, so 18 gives
    // st15, and end with unused at 19. Parameters put tex1 at 2 and tex15 at 16, and texMatrix0 to
    // texMatrix15 at 24 to 39. A value past the end of its table gives null: 23 for streams, 40
    // for parameters.
    const Case kCases[] = {
        {0, "vertex", "unused"},     {2, "color", "tex1"},         {3, "st0", "tex2"},
        {18, "st15", "ambient"},     {19, "unused", "diffuse"},    {23, nullptr, "ambientDiffuse"},
        {24, nullptr, "texMatrix0"}, {39, nullptr, "texMatrix15"}, {40, nullptr, nullptr},
        {16, "st13", "tex15"},       {17, "st14", "color"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        const char* stream = PCoreGLFixedFunctionState::getStreamMappingName(c.value);
        const char* parameter = PCoreGLFixedFunctionState::getParameterMappingName(c.value);
        // EXPECT_EQ compares the pointers, which suits the null case; the names themselves need a
        // comparison of their text.
        if (c.stream == nullptr) {
            EXPECT_EQ(stream, nullptr);
        } else {
            EXPECT_STREQ(stream, c.stream);
        }
        if (c.parameter == nullptr) {
            EXPECT_EQ(parameter, nullptr);
        } else {
            EXPECT_STREQ(parameter, c.parameter);
        }
    }
}

} // namespace
