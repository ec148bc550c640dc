/*
 * Exercises the renderer's texture filters, which hand CPU images to a callback and upload what it
 * writes. A test attaches a patterned source as a render target, runs filterTexture or
 * filterTextures with one of the small callbacks, then reads the destination back through GL. The
 * callbacks log what they received in the shared list `calls`, which the fixture empties before
 * each test, so a test can check both the arguments and the resulting texels. The source pattern
 * is written straight into the GL texture, so a filter can see it only if the renderer reads the
 * target back.
 */
#include "GLTestSupport.h"

#include "render/PCubeMapTexture.h"
#include "render/PImageFilter.h"
#include "render/PTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;
using TextureData = PCoreGLRenderInterface::PCoreGLTextureRTTData;

// Odd sizes make layout mistakes visible: a U8x4 row is 20 bytes and an F16 row is 10, which is
// not a multiple of four, and swapping width with height changes the image.
constexpr uint32_t kWidth = 5;
constexpr uint32_t kHeight = 3;

// What the filter callbacks saw, one entry per call.
struct FilterCall
{
    // Copies of the first description on each side. Their data pointers are not owned here, so
    // after the call they are good for comparing addresses but not for reading.
    PImageDescription source;
    PImageDescription destination;
    uint32_t sourceCount = 0;
    uint32_t destinationCount = 0;
    PImageFilterParameters parameters;
    // The source image as it was during the call, pitch * height bytes, kept because the pointer
    // in `source` may no longer be readable when the test looks.
    std::vector<uint8_t> sourceBytes;
};
std::vector<FilterCall> calls;

// Each callback calls this before it writes anything. It reads entry 0 of both arrays whatever the
// counts say, so a callback must be given at least one source and one destination.
void record(const PImageDescription* sources, uint32_t sourceCount, PImageDescription* destinations,
            uint32_t destinationCount, const PImageFilterParameters& parameters)
{
    FilterCall call{sources[0], destinations[0], sourceCount, destinationCount, parameters, {}};
    const auto* bytes = static_cast<const uint8_t*>(sources[0].data);
    call.sourceBytes.assign(bytes, bytes + static_cast<size_t>(sources[0].pitch) * sources[0].height);
    calls.push_back(call);
}

// Destination byte i = 255 - source byte i (same texel size on both sides).
void invert(const PImageDescription* sources, uint32_t sourceCount, PImageDescription* destinations,
            uint32_t destinationCount, const PImageFilterParameters& parameters)
{
    record(sources, sourceCount, destinations, destinationCount, parameters);
    const auto* in = static_cast<const uint8_t*>(sources[0].data);
    auto* out = static_cast<uint8_t*>(destinations[0].data);
    // The loop is bounded by the source size but writes to the destination, so the destination
    // needs at least pitch * height bytes of the source.
    for (size_t i = 0; i < static_cast<size_t>(sources[0].pitch) * sources[0].height; ++i) {
        out[i] = static_cast<uint8_t>(255 - in[i]);
    }
}

// Copies the source on the first pass, then every pass adds 1 to each destination byte.
void copyThenCount(const PImageDescription* sources, uint32_t sourceCount, PImageDescription* destinations,
                   uint32_t destinationCount, const PImageFilterParameters& parameters)
{
    record(sources, sourceCount, destinations, destinationCount, parameters);
    const size_t bytes = static_cast<size_t>(destinations[0].pitch) * destinations[0].height;
    auto* out = static_cast<uint8_t*>(destinations[0].data);
    // Later passes add to what the previous one left in the destination, so the result is right
    // only if the renderer keeps the same buffer between passes. With three passes a source byte
    // of 3 becomes 4, 5 and then 6.
    if (parameters.pass == 0) {
        std::memcpy(out, sources[0].data, bytes);
    }
    for (size_t i = 0; i < bytes; ++i) {
        ++out[i];
    }
}

void copy(const PImageDescription* sources, uint32_t sourceCount, PImageDescription* destinations,
          uint32_t destinationCount, const PImageFilterParameters& parameters)
{
    record(sources, sourceCount, destinations, destinationCount, parameters);
    std::memcpy(destinations[0].data, sources[0].data,
                static_cast<size_t>(destinations[0].pitch) * destinations[0].height);
}

// Writes the half floats 1.0, 0.5, 2.0, ... into a one-channel destination.
void writeHalves(const PImageDescription* sources, uint32_t sourceCount, PImageDescription* destinations,
                 uint32_t destinationCount, const PImageFilterParameters& parameters)
{
    record(sources, sourceCount, destinations, destinationCount, parameters);
    constexpr uint16_t kHalves[] = {0x3C00, 0x3800, 0x4000};
    auto* out = static_cast<uint16_t*>(destinations[0].data);
    // Counts texels without looking at the pitch, so it relies on rows with no padding. Five
    // texels per row against a cycle of three makes the second row start at kHalves[5 % 3], which
    // is 2.0, so a shifted row would show up.
    for (uint32_t i = 0; i < destinations[0].width * destinations[0].height; ++i) {
        out[i] = kHalves[i % 3];
    }
}

class PCoreGLTextureFiltersTest : public GLTest::GLFixture
{
protected:
    void SetUp() override
    {
        GLTest::GLFixture::SetUp();
        // The list is a global that outlives a fixture, so entries from an earlier test would
        // otherwise upset the size checks.
        calls.clear();
        for (size_t i = 0; i < pattern.size(); ++i) {
            // The cast wraps modulo 256: byte 36 is 255 and byte 37 is 6. Because 7 is odd, the
            // 100 values are all different, so a misplaced byte cannot match by chance.
            pattern[i] = static_cast<uint8_t>(7 * i + 3);
        }
    }
    // Creates a single-level texture, kWidth wide, with its flags set before any bind. The check
    // is an EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a pointer.
    PTexture* texture(const char* name, uint32_t format, bool renderTarget, uint32_t height = kHeight)
    {
        auto* created = make<PTexture>(name);
        EXPECT_EQ(created->initialise2D(kWidth, height, format, 0), PE_RESULT_NO_ERROR);
        created->setAutomipmap(false);
        created->setRenderTarget(renderTarget);
        return created;
    }
    // A u8x4 render target kWidth wide attached as colour target 0 and holding the pattern.
    PTexture* attachedSource(uint32_t height = kHeight, const char* name = "source")
    {
        PTexture* source = texture(name, kTexelFormatU8x4, true, height);
        // The filters accept a source only while it is attached, so a test must leave it in place
        // until its filter call is done.
        EXPECT_EQ(renderInterface->setColourTarget(0, source, 0, 0, 0), PE_RESULT_NO_ERROR);
        auto* data = static_cast<TextureData*>(source->bind(*renderInterface));
        glBindTexture(data->target, data->textureName);
        // Rows are 20 bytes, which suits GL's default unpack alignment of four. The texels go to
        // the GL texture alone and the engine's own image data is left as it was.
        glTexSubImage2D(data->target, 0, 0, 0, kWidth, static_cast<GLsizei>(height), GL_RGBA,
                        GL_UNSIGNED_BYTE, pattern.data());
        glBindTexture(data->target, 0);
        return source;
    }
    // Reads level 0 as tightly packed RGBA bytes. An imageTarget of 0 means the texture's own
    // target; a cube map needs a face target instead, because glGetTexImage does not accept
    // GL_TEXTURE_CUBE_MAP itself.
    std::vector<uint8_t> readRgba(PTexture* texture, uint32_t imageTarget = 0, uint32_t height = kHeight)
    {
        auto* data = static_cast<TextureData*>(texture->bind(*renderInterface));
        std::vector<uint8_t> texels(kWidth * height * 4);
        glBindTexture(data->target, data->textureName);
        glGetTexImage(imageTarget != 0 ? imageTarget : data->target, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      texels.data());
        glBindTexture(data->target, 0);
        return texels;
    }

    // Room for a square source; shorter sources take its first rows.
    std::vector<uint8_t> pattern = std::vector<uint8_t>(kWidth * kWidth * 4);
};

TEST_F(PCoreGLTextureFiltersTest, AFilterReadsTheAttachedTargetAndItsOutputIsUploaded)
{
    PTexture* source = attachedSource();
    PTexture* destination = texture("destination", kTexelFormatU8x4, false);
    // The filter names 9 passes, yet one call with passCount 1 is expected: the single-image form
    // runs one pass whatever the count, unlike filterTextures.
    const PImageFilter filter{invert, 9};
    ASSERT_EQ(renderInterface->filterTexture(&filter, source, destination, 11, 22, 0, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(calls.size(), 1u);
    const FilterCall& call = calls[0];
    EXPECT_EQ(call.sourceCount, 1u);
    EXPECT_EQ(call.destinationCount, 1u);
    EXPECT_EQ(call.parameters.valueA, 11u);
    EXPECT_EQ(call.parameters.valueB, 22u);
    EXPECT_EQ(call.parameters.passCount, 1u);
    EXPECT_EQ(call.parameters.pass, 0u);
    for (const PImageDescription& image : {call.source, call.destination}) {
        EXPECT_EQ(image.pitch, kWidth * 4);
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        EXPECT_EQ(image.depth, 1u);
        EXPECT_EQ(image.texelFormat, static_cast<uint32_t>(kTexelFormatU8x4));
    }
    EXPECT_EQ(call.sourceBytes,
              std::vector<uint8_t>(pattern.begin(), pattern.begin() + kWidth * kHeight * 4));
    const std::vector<uint8_t> got = readRgba(destination);
    for (size_t i = 0; i < got.size(); ++i) {
        // For example, pattern byte 0 is 3, so the destination must hold 252 there.
        ASSERT_EQ(got[i], 255 - pattern[i]) << "byte " << i;
    }
}

TEST_F(PCoreGLTextureFiltersTest, ACubeDestinationTakesTheImageOnTheFaceGiven)
{
    auto* cube = make<PCubeMapTexture>("cube");
    ASSERT_EQ(cube->initialise2D(kWidth, kWidth, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
    cube->setAutomipmap(false);
    const PImageFilter filter{invert, 1};
    // A face must be square: a wide source is refused before the filter runs.
    PTexture* wide = attachedSource();
    EXPECT_EQ(renderInterface->filterTexture(&filter, wide, cube, 0, 0, 3, 0), PE_RESULT_UNSUPPORTED);
    EXPECT_TRUE(calls.empty());
    // Takes the 5x3 source off colour target 0 before the 5x5 one is attached in its place.
    ASSERT_EQ(renderInterface->setColourTarget(0, nullptr, 0, 0, 0), PE_RESULT_NO_ERROR);
    PTexture* source = attachedSource(kWidth, "square");
    // Faces run from 0 to 5, so 6 is the first bad index, and it has its own result code, distinct
    // from the one for an unsuitable image.
    EXPECT_EQ(renderInterface->filterTexture(&filter, source, cube, 0, 0, 6, 0), PE_RESULT_OUT_OF_RANGE);
    ASSERT_EQ(renderInterface->filterTexture(&filter, source, cube, 0, 0, 3, 0), PE_RESULT_NO_ERROR);
    // GL numbers the six face targets consecutively from positive X, so adding 3 selects negative
    // Y, the face passed to the filter.
    const std::vector<uint8_t> got = readRgba(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, kWidth);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], 255 - pattern[i]) << "byte " << i;
    }
}

TEST_F(PCoreGLTextureFiltersTest, UnsuitableCallsAreRefusedWithoutCallingTheFilter)
{
    PTexture* source = attachedSource();
    PTexture* destination = texture("destination", kTexelFormatU8x4, false);
    // Flagged as a render target like the source but never attached, so attachment is the one
    // thing that sets it apart.
    PTexture* unattached = texture("unattached", kTexelFormatU8x4, true);
    PTexture* unsupported = texture("unsupported", kTexelFormatU10x3u2, false);
    const PImageFilter filter{invert, 1};
    const PImageFilter withoutCallback{nullptr, 1};
    struct Case
    {
        const char* name;
        const PImageFilter* filter;
        PTexture* source;
        PTexture* destination;
        uint32_t mipLevel;
        PResult result;
    } kCases[] = {
        {"no source", &filter, nullptr, destination, 0, PE_RESULT_UNSUPPORTED},
        {"no destination", &filter, source, nullptr, 0, PE_RESULT_UNSUPPORTED},
        {"a source that is not attached", &filter, unattached, destination, 0, PE_RESULT_UNSUPPORTED},
        {"mip level 1", &filter, source, destination, 1, PE_RESULT_UNSUPPORTED},
        {"a destination format without upload", &filter, source, unsupported, 0, PE_RESULT_UNSUPPORTED},
        {"no filter", nullptr, source, destination, 0, PE_RESULT_INVALID_ARGUMENT},
        {"a filter without callback", &withoutCallback, source, destination, 0, PE_RESULT_INVALID_ARGUMENT},
    };
    // Each row spoils one argument of an otherwise valid call, so a wrong result points at a
    // single check. A missing filter or callback gives INVALID_ARGUMENT, the other rows
    // UNSUPPORTED.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderInterface->filterTexture(c.filter, c.source, c.destination, 0, 0, 0, c.mipLevel),
                  c.result);
    }
    // Both entries are valid and identical, so a count of 2 stays inside the arrays and the count
    // itself is the only ground for refusal.
    PTexture* sources[2] = {source, source};
    PTexture* destinations[2] = {destination, destination};
    const PImageFilter filters[2] = {filter, filter};
    struct CountCase
    {
        const char* name;
        uint32_t filters;
        uint32_t sources;
        uint32_t destinations;
    } kCountCases[] = {
        {"two filters", 2, 1, 1},
        {"no source", 1, 0, 1},
        {"two sources", 1, 2, 1},
        {"two destinations", 1, 1, 2},
    };
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderInterface->filterTextures(filters, c.filters, sources, c.sources, destinations,
                                                  c.destinations, 0, 0, 0),
                  PE_RESULT_UNSUPPORTED);
    }
    PTexture* notAttached[1] = {unattached};
    EXPECT_EQ(renderInterface->filterTextures(filters, 1, notAttached, 1, destinations, 1, 0, 0, 0),
              PE_RESULT_UNSUPPORTED);
    // Checked once at the end, as one recorded call from any of the cases above would be enough to
    // fail it.
    EXPECT_TRUE(calls.empty());
}

TEST_F(PCoreGLTextureFiltersTest, TheMultiImageFormRunsEveryPassOverTheSameImages)
{
    PTexture* source = attachedSource();
    PTexture* destination = texture("destination", kTexelFormatU8x4, false);
    const PImageFilter filter{copyThenCount, 3};
    ASSERT_EQ(renderInterface->filterTextures(&filter, 1, &source, 1, &destination, 1, 5, 6, 7),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(calls.size(), 3u);
    for (uint32_t pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(calls[pass].parameters.pass, pass);
        EXPECT_EQ(calls[pass].parameters.passCount, 3u);
        EXPECT_EQ(calls[pass].parameters.valueA, 5u);
        EXPECT_EQ(calls[pass].parameters.valueB, 6u);
        // The same address in each pass shows that the passes share one destination image, which
        // copyThenCount depends on.
        EXPECT_EQ(calls[pass].destination.data, calls[0].destination.data);
    }
    const std::vector<uint8_t> got = readRgba(destination);
    for (size_t i = 0; i < got.size(); ++i) {
        // The cast repeats the callback's byte wrap: pattern byte 36 is 255 and ends as 2, not
        // 258.
        ASSERT_EQ(got[i], static_cast<uint8_t>(pattern[i] + 3)) << "byte " << i;
    }
    // No pass at all uploads a cleared image.
    const PImageFilter noPasses{copyThenCount, 0};
    ASSERT_EQ(renderInterface->filterTextures(&noPasses, 1, &source, 1, &destination, 1, 0, 0, 0),
              PE_RESULT_NO_ERROR);
    // The destination still held the pattern plus 3 from the run before, so zeros show that an
    // image was uploaded even though the callback never ran.
    EXPECT_EQ(readRgba(destination), std::vector<uint8_t>(kWidth * kHeight * 4, 0));
}

TEST_F(PCoreGLTextureFiltersTest, ADepthTargetIsReadAsDepthAndStencilWords)
{
    PTexture* depth = texture("depth", kTexelFormatDepth24, true);
    ASSERT_EQ(renderInterface->setDepthStencilTarget(depth, 0, 0, 0), PE_RESULT_NO_ERROR);
    // Clear values are GL context state, so they are put back to GL's defaults, 1.0 and 0, once
    // the clear is done.
    glClearDepth(0.25);
    glClearStencil(0x5A);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearDepth(1.0);
    glClearStencil(0);
    PTexture* destination = texture("destination", kTexelFormatU8x4, false);
    const PImageFilter filter{copy, 1};
    ASSERT_EQ(renderInterface->filterTexture(&filter, depth, destination, 0, 0, 0, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].source.texelFormat, static_cast<uint32_t>(kTexelFormatDepth24));
    EXPECT_EQ(calls[0].source.pitch, kWidth * 4);
    const std::vector<uint8_t> got = readRgba(destination);
    for (uint32_t texel = 0; texel < kWidth * kHeight; ++texel) {
        uint32_t word = 0;
        // The copy filter moved each depth word unchanged into four colour bytes, so joining them
        // again gives the word: stencil in the low 8 bits, depth in the upper 24. A depth of 0.25
        // is stored near 0x400000, so a word looks like 0x4000005A.
        std::memcpy(&word, got.data() + 4 * texel, 4);
        EXPECT_EQ(word & 0xFFu, 0x5Au) << "texel " << texel;
        // 16777215 is 2^24 - 1, the stored value for depth 1.0. The tolerance of 1e-6 spans about
        // 16 steps, which leaves room for rounding.
        const double depthValue = static_cast<double>(word >> 8) / 16777215.0;
        EXPECT_NEAR(depthValue, 0.25, 1e-6) << "texel " << texel;
    }
}

TEST_F(PCoreGLTextureFiltersTest, HalfFloatOutputIsWidenedForTheUpload)
{
    PTexture* source = attachedSource();
    PTexture* destination = texture("halves", kTexelFormatF16, false);
    const PImageFilter filter{writeHalves, 1};
    ASSERT_EQ(renderInterface->filterTexture(&filter, source, destination, 0, 0, 0, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(calls.size(), 1u);
    // The callback sees two bytes per texel, 10 per row, although the values are later read back
    // as 32-bit floats.
    EXPECT_EQ(calls[0].destination.pitch, kWidth * 2);
    auto* data = static_cast<TextureData*>(destination->bind(*renderInterface));
    std::vector<float> got(kWidth * kHeight);
    glBindTexture(data->target, data->textureName);
    glGetTexImage(data->target, 0, GL_LUMINANCE, GL_FLOAT, got.data());
    glBindTexture(data->target, 0);
    constexpr float kWant[] = {1.0f, 0.5f, 2.0f};
    for (size_t i = 0; i < got.size(); ++i) {
        // Exact comparison is fine here, since 1.0, 0.5 and 2.0 have exact half and float forms.
        EXPECT_EQ(got[i], kWant[i % 3]) << "texel " << i;
    }
}

} // namespace
