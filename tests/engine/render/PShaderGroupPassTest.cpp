/*
 * Checks one shader group pass: its render state, its saved and loaded form, and the change count
 * it drives on its group. State set on a pass marks a bit in the state mask, and that bit decides
 * which attributes are saved. The tests follow this path from setter to mask to XML line, then
 * load the data into a second database and compare again. Other tests feed hand-edited XML to the
 * loader, or run setters and target calls in sequence on one pass and watch the group's counter.
 * Tables of cases hold the calls as functions, so one loop applies the same checks to each.
 */
#include "ShaderTestSupport.h"

#include "core/PLinkHandler.h"
#include "render/PShaderGroup.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace Ruviv;
using RenderTest::bytesOf;
using RenderTest::textOf;

// A handler whose links all fail.
class RefusingHandler final : public PLinkHandler
{
public:
    // The distinct error code lets a test see that the pass hands the handler's own result back to
    // the caller.
    PResult setLink(PObject*, PObject*, const PLinkProxyBase&) override { return PE_RESULT_OUT_OF_MEMORY; }
};

// The fixture's database serves tests that need a single one, while the round trips make a fresh
// source and copy for each case.
class ShaderGroupPassTest : public ShaderTest::ShaderFixture
{
protected:
    // The group has exactly one pass, so getPass(0) is valid right after this call. The checks are
    // EXPECT because gtest's ASSERT macros work only in functions that return void.
    PShaderGroup* makeGroup(PDatabase* target, const char* name)
    {
        PShaderGroup* group = nullptr;
        EXPECT_EQ(target->createObject(name, group), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setPassCount(1), PE_RESULT_NO_ERROR);
        return group;
    }
    // The SHADERGROUPPASS line of the database's XML form.
    static std::string passLine(PDatabase* source)
    {
        const std::string xml = textOf(RenderTest::save(source, false));
        const size_t at = xml.find("<SHADERGROUPPASS");
        // Only the first pass is returned, without its indentation or line end. If there is none
        // the result is empty, which fails any comparison with expected text.
        return at == std::string::npos ? std::string() : xml.substr(at, xml.find('\n', at) - at);
    }
};

TEST_F(ShaderGroupPassTest, FreshPassSavesOnlyItsMasks)
{
    PShaderGroup* group = makeGroup(database, "group");
    const PShaderGroupPass* pass = group->getPass(0);
    EXPECT_EQ(pass->getStateMask(), 0u);
    EXPECT_EQ(pass->getPassConfigMask(), 1u);
    EXPECT_EQ(pass->getRenderTargetMask(), 0u);
    EXPECT_EQ(pass->getOwner(), group);
    // The whole line is compared, including the two spaces before the closing mark, so an
    // attribute written for an unset state would show up here.
    EXPECT_EQ(passLine(database),
              "<SHADERGROUPPASS passConfigMask=\"1\" renderTargetMask=\"0\" clearMask=\"0\"  />");
}

// One setter call with the mask bit and the XML text it must produce.
struct StateCase
{
    const char* name;
    std::function<void(PShaderGroupPass&)> set;
    // The complete expected state mask, not just one bit to look for: a setter that also marked
    // another group would fail.
    uint32_t bit;
    // A run of text that must appear unbroken in the pass line, so it fixes the order of the
    // attributes as well as their values.
    const char* attributes;
};

// Each render-state group is written when its bit is set, in its own attributes, and read back
// into the same state.
TEST_F(ShaderGroupPassTest, EveryStateGroupRoundTrips)
{
    // Arguments mostly differ within a call so that swapped fields are noticed. For example, blend
    // factors 2, 3, 4, 5 must come out as SRC_COLOR, ONE_MINUS_SRC_COLOR, DST_COLOR and
    // ONE_MINUS_DST_COLOR, in that order.
    const StateCase kCases[] = {
        {"blend", [](PShaderGroupPass& p) { p.setBlendStateSeparate(true, 2, 3, 4, 5); }, kPassStateBlend,
         "blendEnable=\"1\" blendSourceColor=\"SRC_COLOR\" blendDestColor=\"ONE_MINUS_SRC_COLOR\" "
         "blendSourceAlpha=\"DST_COLOR\" blendDestAlpha=\"ONE_MINUS_DST_COLOR\""},
        {"blend colour", [](PShaderGroupPass& p) { p.setBlendColor(0.5f, 0.25f, 1.0f, 0.0f); },
         kPassStateBlendColor,
         "blendColor=\"5.000000000e-01 2.500000000e-01 1.000000000e+00 0.000000000e+00\""},
        {"blend equation", [](PShaderGroupPass& p) { p.setBlendEquation(1, 3); }, kPassStateBlendEquation,
         "blendEquationColor=\"SUBTRACT\" blendEquationAlpha=\"MIN\""},
        {"alpha test", [](PShaderGroupPass& p) { p.setAlphaTestState(true, kCompareGequal, 0.25f); },
         kPassStateAlphaTest,
         "alphaTestEnable=\"1\" alphaTestFunc=\"GEQUAL\" alphaTestRef=\"2.500000000e-01\""},
        {"dither", [](PShaderGroupPass& p) { p.setAlphaToDitherState(false, 9); }, kPassStateAlphaToDither,
         "alphaToDitherEnable=\"0\" alphaToDitherLevel=\"9\""},
        {"depth test", [](PShaderGroupPass& p) { p.setDepthTestState(true, kCompareNever); },
         kPassStateDepthTest, "depthTestEnable=\"1\" depthTestFunc=\"NEVER\""},
        {"depth write", [](PShaderGroupPass& p) { p.setDepthWriteState(false); }, kPassStateDepthWrite,
         "depthMaskEnable=\"0\""},
        {"cull", [](PShaderGroupPass& p) { p.setCullFaceState(1); }, kPassStateCullFace,
         "cullFaceType=\"CCW\""},
        {"fill", [](PShaderGroupPass& p) { p.setPolygonFillState(0); }, kPassStatePolygonFill,
         "polyFillType=\"POINT\""},
        {"offset", [](PShaderGroupPass& p) { p.setPolygonOffsetState(true, 2.0f, 3.0f); },
         kPassStatePolygonOffset,
         "polyOffsetEnable=\"1\" polyOffsetFactor=\"2.000000000e+00\" polyOffsetUnits=\"3.000000000e+00\""},
        {"colour mask", [](PShaderGroupPass& p) { p.setColorMaskState(false, true, false, true); },
         kPassStateColorMask,
         "colorMaskRed=\"0\" colorMaskGreen=\"1\" colorMaskBlue=\"0\" colorMaskAlpha=\"1\""},
        {"one-sided stencil",
         [](PShaderGroupPass& p) {
             // The values are function, reference, mask, fail, depth-fail and pass operations,
             // then write mask: 3 is saved as EQUAL, 0 as KEEP and 2 as REPLACE. The expected text
             // runs from the mode to the front set and on to passConfigMask, which shows that no
             // back set is written.
             p.setStencilState(true, {3, 1, 0xFF, 0, 0, 2, 0xFF});
         },
         kPassStateStencil,
         "stencilMode=\"STENCILTEST\" 2SidedStencilFrontFunc=\"EQUAL\" 2SidedStencilFrontRef=\"1\" "
         "2SidedStencilFrontMask=\"255\" 2SidedStencilFrontFailOp=\"KEEP\" "
         "2SidedStencilFrontZFailOp=\"KEEP\" "
         "2SidedStencilFrontZPassOp=\"REPLACE\" 2SidedStencilFrontStencilMask=\"255\" passConfigMask"},
        {"stencil off",
         [](PShaderGroupPass& p) {
             // Switching the test off still sets the stencil bit, so the mode is saved as NONE.
             // passConfigMask follows at once, so the values given here are not saved.
             p.setStencilState(false, {3, 1, 0xFF, 0, 0, 2, 0xFF});
         },
         kPassStateStencil, "stencilMode=\"NONE\" passConfigMask"},
        {"two-sided stencil",
         [](PShaderGroupPass& p) {
             // The first set is the front and the second the back, but the back is written first.
             // Its 2, 3, 4, 1, 2, 3, 5 become LEQUAL, 3, 4, ZERO, REPLACE, INCR_NO_WRAP and 5.
             p.setTwoSidedStencilState(true, {1, 2, 3, 7, 6, 5, 4}, {2, 3, 4, 1, 2, 3, 5});
         },
         kPassStateStencil,
         "stencilMode=\"TWOSIDEDSTENCILTEST\" 2SidedStencilBackFunc=\"LEQUAL\" 2SidedStencilBackRef=\"3\" "
         "2SidedStencilBackMask=\"4\" 2SidedStencilBackFailOp=\"ZERO\" 2SidedStencilBackZFailOp=\"REPLACE\" "
         "2SidedStencilBackZPassOp=\"INCR_NO_WRAP\" 2SidedStencilBackStencilMask=\"5\" "
         "2SidedStencilFrontFunc=\"LESS\""},
        {"point size", [](PShaderGroupPass& p) { p.setPointSize(8.0f); }, kPassStatePointSize,
         "pointSize=\"8.000000000e+00\""},
        {"point mask", [](PShaderGroupPass& p) { p.setPointTexCoordMask(3); }, kPassStatePointTexCoordMask,
         "pointTexCoordMask=\"3\""},
        {"normalize", [](PShaderGroupPass& p) { p.setNormalizeEnable(true); }, kPassStateNormalize,
         "normalizeEnable=\"1\""},
        {"line width", [](PShaderGroupPass& p) { p.setLineWidth(0.5f); }, kPassStateLineWidth,
         "lineWidth=\"5.000000000e-01\""},
    };
    // Numbers the databases so that each case has its own pair, source0 with copy0 and so on. It
    // advances only where the copy is named, after both have used the same number.
    int round = 0;
    for (const StateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PDatabase* source = makeDatabase(("source" + std::to_string(round)).c_str());
        PShaderGroup* group = makeGroup(source, "group");
        c.set(*group->getPass(0));
        EXPECT_EQ(group->getPass(0)->getStateMask(), c.bit);
        const std::string line = passLine(source);
        EXPECT_NE(line.find(c.attributes), std::string::npos) << line;
        PDatabase* copy = makeDatabase(("copy" + std::to_string(round++)).c_str());
        // The load has to succeed before the group is looked up, since the next line dereferences
        // what findObject returns. The data comes from the other save form, not the XML used for
        // the line comparison, so both forms are exercised.
        ASSERT_EQ(RenderTest::load(copy, RenderTest::save(source, true)), PE_RESULT_NO_ERROR);
        // The cast relies on makeGroup having created the object under this name as a
        // PShaderGroup.
        const PShaderGroupPass* loaded = static_cast<PShaderGroup*>(copy->findObject("group"))->getPass(0);
        EXPECT_EQ(loaded->getStateMask(), c.bit);
        // Saved again from what was loaded: the fields of the group came back.
        EXPECT_EQ(passLine(copy), line);
    }
}

// The one-sided setter copies its set to the back as well, although only the front is saved. With
// the test disabled, the mode becomes none but the new values are still stored.
TEST_F(ShaderGroupPassTest, StencilBackSetFollowsTheMode)
{
    PShaderGroup* group = makeGroup(database, "group");
    PShaderGroupPass& pass = *group->getPass(0);
    pass.setStencilState(true, {3, 1, 0xFF, 0, 0, 2, 0xFF});
    EXPECT_EQ(pass.getState().stencilMode, kStencilTest);
    EXPECT_EQ(pass.getState().stencilBack.function, 3u);
    EXPECT_EQ(pass.getState().stencilBack.passOperation, 2u);
    EXPECT_EQ(pass.getState().stencilBack.mask, 0xFFu);
    pass.setStencilState(false, {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(pass.getState().stencilMode, kStencilNone);
    // 7 is the last value of the set just passed, so the disabled call did replace the front set.
    EXPECT_EQ(pass.getState().stencilFront.writeMask, 7u);
    // Disabled is a state of its own: the bit stays set, unlike on a fresh pass, where the mask is
    // 0.
    EXPECT_EQ(pass.getStateMask(), kPassStateStencil);
}

// Attributes to load, the state mask they must give and an optional look at the loaded fields.
struct LoadCase
{
    const char* name;
    const char* attributes;
    uint32_t stateMask;
    // Empty when the case is built with nullptr, and calling an empty std::function throws, so the
    // loop tests it first.
    std::function<void(const PPassState&)> check;
};

TEST_F(ShaderGroupPassTest, LoadTakesOnlyCompleteGroupsAndNamesExactly)
{
    // A group's bit is set only if all the attributes it needs are there. A source factor without
    // a destination, or an offset without units, leaves the mask 0. An unknown name does not make
    // a group incomplete: MOST still gives the blend bit, with source factor 1. A stencil mode
    // without its set is stored while its bit stays clear.
    const LoadCase kCases[] = {
        {"blend pair", "blendEnable=\"1\" blendSource=\"ONE\" blendDest=\"ZERO\"", kPassStateBlend,
         [](const PPassState& s) {
             // The short form serves colour and alpha alike: ONE puts 1 in both source fields and
             // ZERO puts 0 in both destination fields.
             EXPECT_EQ(s.blendSourceColor, 1u);
             EXPECT_EQ(s.blendSourceAlpha, 1u);
             EXPECT_EQ(s.blendDestColor, 0u);
             EXPECT_EQ(s.blendDestAlpha, 0u);
         }},
        {"incomplete blend", "blendEnable=\"1\" blendSource=\"ONE\" blendSourceColor=\"ONE\"", 0, nullptr},
        {"lower-case name", "alphaTestEnable=\"1\" alphaTestFunc=\"always\" alphaTestRef=\"1\"",
         kPassStateAlphaTest, [](const PPassState& s) { EXPECT_EQ(s.alphaTestFunction, kCompareAlways); }},
        {"unknown factor", "blendEnable=\"0\" blendSource=\"MOST\" blendDest=\"SRC_ALPHA\"", kPassStateBlend,
         [](const PPassState& s) { EXPECT_EQ(s.blendSourceColor, 1u); }},
        {"stencil without its set", "stencilMode=\"STENCILTEST\"", 0,
         [](const PPassState& s) { EXPECT_EQ(s.stencilMode, kStencilTest); }},
        {"incomplete offset", "polyOffsetEnable=\"1\" polyOffsetFactor=\"1\"", 0, nullptr},
    };
    PShaderGroup* group = makeGroup(database, "group");
    const std::string xml = textOf(RenderTest::save(database, false));
    // Must match the start of the saved line exactly. If the writer changes its attribute order,
    // find returns npos and replace throws std::out_of_range.
    const std::string fresh = "<SHADERGROUPPASS passConfigMask=\"1\"";
    int round = 0;
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string text = xml;
        // The case's attributes take the place of passConfigMask, while renderTargetMask and
        // clearMask stay. Each document therefore also lacks the config mask, which the check for
        // 1 below depends on.
        text.replace(text.find(fresh), fresh.size(), "<SHADERGROUPPASS " + std::string(c.attributes));
        PDatabase* copy = makeDatabase(("copy" + std::to_string(round++)).c_str());
        ASSERT_EQ(RenderTest::load(copy, bytesOf(text)), PE_RESULT_NO_ERROR);
        const PShaderGroupPass* pass = static_cast<PShaderGroup*>(copy->findObject("group"))->getPass(0);
        EXPECT_EQ(pass->getStateMask(), c.stateMask);
        EXPECT_EQ(pass->getPassConfigMask(), 1u) << "a missing passConfigMask is 1";
        if (c.check) {
            c.check(pass->getState());
        }
    }
    (void)group;
}

// One call on the pass, the result it must return and how far the group's change count must move.
struct CountCase
{
    const char* name;
    std::function<PResult(PShaderGroup&, PShaderGroupPass&, PTexture*)> change;
    // The result does not predict this number: one refused call below counts and another does not.
    uint32_t added;
    PResult result;
};

TEST_F(ShaderGroupPassTest, EveryChangeCountsOnceOnTheGroup)
{
    PTexture* texture = nullptr;
    ASSERT_EQ(database->createObject("map", texture), PE_RESULT_NO_ERROR);
    // Static storage lets the lambdas name it without a capture. The local handler reference has
    // to be captured, which is fine because the table does not outlive the test body.
    static RefusingHandler refusing;
    PLinkHandler& handler = getDefaultLinkHandler();
    // The cases run in this order on one pass and build on each other: the render target set at
    // index 0 is the one cleared near the end.
    const CountCase kCases[] = {
        {"blend",
         [](PShaderGroup&, PShaderGroupPass& p, PTexture*) {
             p.setBlendState(true, 1, 0);
             return PE_RESULT_NO_ERROR;
         },
         1, PE_RESULT_NO_ERROR},
        {"clear blend",
         [](PShaderGroup&, PShaderGroupPass& p, PTexture*) {
             p.clearBlendState();
             return PE_RESULT_NO_ERROR;
         },
         1, PE_RESULT_NO_ERROR},
        {"line width",
         [](PShaderGroup&, PShaderGroupPass& p, PTexture*) {
             p.setLineWidth(2.0f);
             return PE_RESULT_NO_ERROR;
         },
         1, PE_RESULT_NO_ERROR},
        {"clear stencil",
         [](PShaderGroup&, PShaderGroupPass& p, PTexture*) {
             // No earlier case set a stencil state, so a clear counts as a change even when there
             // is nothing to clear.
             p.clearStencilState();
             return PE_RESULT_NO_ERROR;
         },
         1, PE_RESULT_NO_ERROR},
        {"vertex program",
         [&](PShaderGroup& g, PShaderGroupPass& p, PTexture*) {
             // A null program is accepted and counts like any other.
             return p.setVertexProgram(&g, nullptr, handler);
         },
         1, PE_RESULT_NO_ERROR},
        {"render target",
         [&](PShaderGroup& g, PShaderGroupPass& p, PTexture* t) {
             return p.setRenderTarget(&g, 0, t, 0, 0, handler);
         },
         1, PE_RESULT_NO_ERROR},
        {"refused render target",
         [](PShaderGroup& g, PShaderGroupPass& p, PTexture* t) {
             // The index is valid but the link fails. The count still rises by one, while the
             // render target mask must stay as it was.
             return p.setRenderTarget(&g, 1, t, 0, 0, refusing);
         },
         1, PE_RESULT_OUT_OF_MEMORY},
        {"render target 4",
         [&](PShaderGroup& g, PShaderGroupPass& p, PTexture* t) {
             // Index 4 is out of range and is rejected before anything changes, so the count stays
             // put.
             return p.setRenderTarget(&g, 4, t, 0, 0, handler);
         },
         0, PE_RESULT_OUT_OF_RANGE},
        {"depth target",
         [&](PShaderGroup& g, PShaderGroupPass& p, PTexture* t) {
             return p.setDepthRenderTarget(&g, t, 0, 0, handler);
         },
         1, PE_RESULT_NO_ERROR},
        {"refused depth target",
         [](PShaderGroup& g, PShaderGroupPass& p, PTexture* t) {
             // Unlike the refused colour target above, a refused depth target leaves the count
             // alone.
             return p.setDepthRenderTarget(&g, t, 0, 0, refusing);
         },
         0, PE_RESULT_OUT_OF_MEMORY},
        {"clear target", [](PShaderGroup&, PShaderGroupPass& p, PTexture*) { return p.clearRenderTarget(0); },
         1, PE_RESULT_NO_ERROR},
        {"clear target 4",
         [](PShaderGroup&, PShaderGroupPass& p, PTexture*) { return p.clearRenderTarget(4); }, 0,
         PE_RESULT_OUT_OF_RANGE},
    };
    PShaderGroup* group = makeGroup(database, "group");
    PShaderGroupPass& pass = *group->getPass(0);
    for (const CountCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each case, so the difference belongs to that call alone. Being unsigned,
        // it would stay right even if the counter wrapped.
        const uint32_t before = group->getChangeCount();
        const uint32_t targets = pass.getRenderTargetMask();
        EXPECT_EQ(c.change(*group, pass, texture), c.result);
        EXPECT_EQ(group->getChangeCount() - before, c.added);
        if (c.result != PE_RESULT_NO_ERROR) {
            // A failed call must not leave a target marked as present. For successful calls the
            // mask is not checked here.
            EXPECT_EQ(pass.getRenderTargetMask(), targets);
        }
    }
    // The group has a single pass, so its mask must equal that pass's: 4, with nothing left of the
    // initial 1.
    pass.setPassConfigMask(4);
    EXPECT_EQ(group->getPassConfigMask(), 4u);
}

} // namespace
