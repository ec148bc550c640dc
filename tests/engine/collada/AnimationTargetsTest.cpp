/*
 * Checks the way from an animation channel in a COLLADA document to a transform's matrix.
 * parseTargetPath splits the channel's target, addSamplerBindings turns the channel into entries
 * listed on a binding, evaluateBinding and evaluateBindingValues sample those entries at a time,
 * and composeNodeMatrix or getMatrix applies them to transforms. The tests build or read a
 * document, parse it, and do their checks in the callback that receives the loader, where elements
 * are looked up by id. A default of -7 marks values that no key has supplied.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domAnimations.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domTransforms.h"
#include "collada/import14/PColladaAnimationTargets.h"
#include "collada/import14/PColladaLoaderExpat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;

// One path and the parts it must split into. Kind and error go together: the rows in error have
// kColladaTargetError and PE_RESULT_CORRUPT_DATA, yet still give their element id and sub name.
struct TargetCase
{
    const char* target;
    const char* elementId;
    // Null when the path has no sub name.
    const char* subName;
    // Needed beside the component, because a whole element and a path in error both give component
    // -1.
    uint32_t kind;
    PResult error;
    // getTargetComponent at row length 4.
    int32_t component;
};

// Paths split into element id, sub name and selector; members are read from their first letter
// through the upper-case table, index groups as numbers, and an unclosed group is an error.
TEST_F(ColladaFixture, TargetPathsNameElementAndValue)
{
    // With two indices the second counts rows: "(1)(2)" at row length 4 is 2 * 4 + 1 = 9, while a
    // lone "(7)" is 7 as it stands. Letters missing from the table give 0, so ".y" is 0 although
    // ".Y" is 1, and the byte 0xD8, negative where char is signed, must not index outside the
    // table. A dot before the slash belongs to the id, as in "Box.001", and what stands up to a
    // '#' is dropped.
    const TargetCase cases[] = {
        {"node1/translate.X", "node1", "translate", kColladaTargetValue, PE_RESULT_NO_ERROR, 0},
        {"node1/rotateY.ANGLE", "node1", "rotateY", kColladaTargetValue, PE_RESULT_NO_ERROR, 3},
        {"node1/matrix(1)(2)", "node1", "matrix", kColladaTargetRowValue, PE_RESULT_NO_ERROR, 9},
        {"node1/matrix(7)", "node1", "matrix", kColladaTargetValue, PE_RESULT_NO_ERROR, 7},
        {"node1/scale", "node1", "scale", kColladaTargetWhole, PE_RESULT_NO_ERROR, -1},
        {"camera1/yfov", "camera1", "yfov", kColladaTargetWhole, PE_RESULT_NO_ERROR, -1},
        {"node1/matrix(2", "node1", "matrix", kColladaTargetError, PE_RESULT_CORRUPT_DATA, -1},
        {"node1/matrix(1)(2", "node1", "matrix", kColladaTargetError, PE_RESULT_CORRUPT_DATA, -1},
        {"node1/translate.y", "node1", "translate", kColladaTargetValue, PE_RESULT_NO_ERROR, 0},
        {"node1/light.B", "node1", "light", kColladaTargetValue, PE_RESULT_NO_ERROR, 2},
        {"node1/uv.T", "node1", "uv", kColladaTargetValue, PE_RESULT_NO_ERROR, 1},
        {"node1/colour.A", "node1", "colour", kColladaTargetValue, PE_RESULT_NO_ERROR, 3},
        {"node1/translate.", "node1", "translate", kColladaTargetValue, PE_RESULT_NO_ERROR, 0},
        {"node1/t.\xD8", "node1", "t", kColladaTargetValue, PE_RESULT_NO_ERROR, 0},
        {"#node1/translate.Z", "node1", "translate", kColladaTargetValue, PE_RESULT_NO_ERROR, 2},
        {"doc.dae#node1/translate", "node1", "translate", kColladaTargetWhole, PE_RESULT_NO_ERROR, -1},
        {"Box.001/translate", "Box.001", "translate", kColladaTargetWhole, PE_RESULT_NO_ERROR, -1},
        {"Box.001/translate.Y", "Box.001", "translate", kColladaTargetValue, PE_RESULT_NO_ERROR, 1},
        {"weights(3)", "weights", nullptr, kColladaTargetValue, PE_RESULT_NO_ERROR, 3},
        {"node1", "node1", nullptr, kColladaTargetWhole, PE_RESULT_NO_ERROR, -1},
        {"a/b/c.W", "a", "b/c", kColladaTargetValue, PE_RESULT_NO_ERROR, 3},
        {"", "", nullptr, kColladaTargetWhole, PE_RESULT_NO_ERROR, -1},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.target);
        // A new path for each row, so nothing is left over from the row before.
        colladaTargetPath path;
        parseTargetPath(c.target, path);
        EXPECT_STREQ(path.getElementId(), c.elementId);
        if (c.subName == nullptr) {
            EXPECT_EQ(path.getSubName(), nullptr);
        } else {
            EXPECT_STREQ(path.getSubName(), c.subName);
        }
        EXPECT_EQ(path.kind, c.kind);
        EXPECT_EQ(path.error, c.error);
        EXPECT_EQ(getTargetComponent(path, 4), c.component);
    }
    // Row length 3 shows that the length passed in is what counts: 1 * 3 + 2 = 5, where a length
    // of 4 would give 6. The indices themselves stay as written.
    colladaTargetPath rows;
    parseTargetPath("n/lookat(2)(1)", rows);
    EXPECT_EQ(rows.firstIndex, 2);
    EXPECT_EQ(rows.secondIndex, 1);
    EXPECT_EQ(getTargetComponent(rows, 3), 5);
}

// A path without a sub name equals every path of its element; with both sub names they decide.
TEST_F(ColladaFixture, TargetPathsCompareByElementThenSubName)
{
    // The selector takes no part, so X and Y of one transform compare equal. Equality does not
    // carry over: "n" equals both "n/translate" and "n/rotate", which differ from each other, so a
    // sort or search over a mix of paths with and without sub names can't rely on this order.
    const struct
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"n/translate.X", "n/translate.Y", 0},
        {"n/translate", "n/rotate", 1},
        {"n", "n/rotate", 0},
        {"n/rotate", "n", 0},
        {"a/translate", "b/translate", -1},
        {"b", "a/x", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        colladaTargetPath a;
        colladaTargetPath b;
        parseTargetPath(c.a, a);
        parseTargetPath(c.b, b);
        const int result = compareTargetPaths(a, b);
        // Reduces the result to -1, 0 or 1, since just the sign of the comparison is fixed.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

// A document with one node "n1" holding translate "tr", rotate "rot" and matrix "mx", and one
// animation whose sampler "s" reads the times and values given; the channel names the target.
std::string animatedDocument(const std::string& times, int timeCount, const std::string& values, int stride,
                             const std::string& target, const std::string& outputSemantic = "OUTPUT")
{
    // Goes into both the time array and its accessor and may disagree with the number of times
    // given, which some sample cases use. The value array has no count, so its length comes from
    // its text.
    const std::string count = std::to_string(timeCount);
    return colladaDocument(
        "<library_animations><animation>"
        "<source id=\"t\"><float_array id=\"ta\" count=\"" +
        count + "\">" + times + "</float_array><technique_common><accessor source=\"#ta\" count=\"" + count +
        "\"/></technique_common></source>"
        "<source id=\"v\"><float_array id=\"va\">" +
        values + "</float_array><technique_common><accessor source=\"#va\" stride=\"" +
        std::to_string(stride) +
        "\"/></technique_common></source>"
        "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"" +
        outputSemantic +
        "\" source=\"#v\"/></sampler>"
        "<channel id=\"c\" source=\"#s\" target=\"" +
        target +
        "\"/></animation></library_animations>"
        "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"n1\"><translate sid=\"tr\">1 2 "
        "3</translate><rotate sid=\"rot\">0 0 1 90</rotate><matrix sid=\"mx\">1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 "
        "1</matrix></node></visual_scene></library_visual_scenes>");
}

// One animated document and the values expected from it. The sampling test puts times, values,
// stride and target into animatedDocument, then asks for one component at several times.
struct SampleCase
{
    const char* what;
    std::string times;
    // The count the document claims, which can be above or below the number of entries in times.
    int timeCount;
    std::string values;
    // Number of output values from one key to the next.
    int stride;
    const char* target;
    // The value asked for, which need not be one the target animates; if no entry leads to it, the
    // default is expected.
    int32_t component;
    // Pairs of time and expected value.
    std::vector<std::pair<float, float>> samples;
};

// Values between keys are linear, held before the first and after the last; a stride steps through
// the tuples from the entry's sampler component; keys without a value in the array are not used,
// and equal times never divide by zero.
TEST_F(ColladaFixture, BindingsSampleTheirKeys)
{
    // Stride 3 with component 2 reads 3, 6 and 9, so time 0.5 gives 4.5. For times 0 2 1 3, time
    // 1.5 falls in the first pair, 0 to 2, and gives 10 + 0.75 * 10 = 17.5. Where times are equal,
    // the earlier key answers at that time and the later one starts the next stretch: 20 at time
    // 1, then 35 at 1.5. With five values and stride 3, the second key would need index 5, so the
    // first key's 3 is held.
    const SampleCase cases[] = {
        {"three keys",
         "0 1 2",
         3,
         "10 20 40",
         1,
         "n1/tr.X",
         0,
         {{-1.0f, 10.0f},
          {0.0f, 10.0f},
          {0.5f, 15.0f},
          {1.0f, 20.0f},
          {1.5f, 30.0f},
          {2.0f, 40.0f},
          {5.0f, 40.0f}}},
        {"stride 3, component 2",
         "0 1 2",
         3,
         "1 2 3 4 5 6 7 8 9",
         3,
         "n1/tr",
         2,
         {{0.0f, 3.0f}, {0.5f, 4.5f}, {1.5f, 7.5f}, {9.0f, 9.0f}}},
        {"whole element, component 0", "0 1", 2, "1 2 3 4 5 6", 3, "n1/tr", 0, {{0.5f, 2.5f}}},
        {"equal neighbouring times",
         "0 1 1 2",
         4,
         "10 20 30 40",
         1,
         "n1/tr.X",
         0,
         {{1.0f, 20.0f}, {1.5f, 35.0f}, {0.5f, 15.0f}}},
        {"equal first times", "1 1 2", 3, "10 20 40", 1, "n1/tr.X", 0, {{1.0f, 10.0f}, {1.5f, 30.0f}}},
        {"ten keys",
         "0 1 2 3 4 5 6 7 8 9",
         10,
         "0 1 4 9 16 25 36 49 64 81",
         1,
         "n1/tr.X",
         0,
         {{0.5f, 0.5f}, {4.5f, 20.5f}, {7.0f, 49.0f}, {8.25f, 68.25f}, {8.5f, 72.5f}}},
        {"times out of order: the first pair around the time",
         "0 2 1 3",
         4,
         "10 20 30 40",
         1,
         "n1/tr.X",
         0,
         {{1.5f, 17.5f}, {2.5f, 37.5f}}},
        {"output shorter than the keys",
         "0 1 2",
         3,
         "10 20",
         1,
         "n1/tr.X",
         0,
         {{0.5f, 15.0f}, {1.5f, 20.0f}, {5.0f, 20.0f}}},
        {"strided output shorter than the keys", "0 1 2", 3, "1 2 3 4 5", 3, "n1/tr", 2, {{1.5f, 3.0f}}},
        {"no output values", "0 1 2", 3, "", 1, "n1/tr.X", 0, {{1.0f, -7.0f}}},
        {"times count below the array", "0 1 2", 2, "10 20 40", 1, "n1/tr.X", 0, {{1.5f, 20.0f}}},
        {"times count above the array", "0 1", 9, "10 20 40", 1, "n1/tr.X", 0, {{5.0f, 20.0f}}},
        {"no sampler for the component", "0 1", 2, "10 20", 1, "n1/tr.X", 1, {{0.5f, -7.0f}}},
        {"one key", "3", 1, "10", 1, "n1/tr.X", 0, {{0.0f, 10.0f}, {4.0f, 10.0f}}},
        {"stride 0", "0 1", 2, "10 20", 0, "n1/tr.X", 0, {{0.5f, -7.0f}}},
        {"matrix row value", "0 1", 2, "0 8", 1, "n1/mx(1)(2)", 9, {{0.25f, 2.0f}}},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseDocument(
            animatedDocument(c.times, c.timeCount, c.values, c.stride, c.target),
            [&](PColladaLoaderExpat& context) {
                auto* channel = daeCast<domChannel>(context.findElement("#c"));
                ASSERT_NE(channel, nullptr);
                PDaeBindingSamplerFreelist freelist;
                PDaeAnimationOverrideBinding binding;
                // The last two arguments are the value count and the row length. A whole element
                // gets three entries here, while an indexed target is not held to the count:
                // "(1)(2)" becomes component 9.
                ASSERT_EQ(addSamplerBindings(freelist, binding, *channel, 3, 4), PE_RESULT_NO_ERROR);
                for (const auto& [time, expected] : c.samples) {
                    EXPECT_FLOAT_EQ(evaluateBinding(&binding, c.component, -7.0f, time), expected) << time;
                    // Sixteen slots, because the matrix case asks for component 9. They start with
                    // the same default, since evaluateBindingValues leaves a value without keys as
                    // it was, so both ways of sampling must agree.
                    std::vector<float> values(16, -7.0f);
                    evaluateBindingValues(&binding, values.data(), 16, time);
                    EXPECT_FLOAT_EQ(values[c.component], expected) << time;
                }
            });
        // Checked outside the callback, as it is the result of the parse as a whole.
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    }
}

// All values of a binding at once are what each gives alone: the newest entry of a component
// counts, components without an entry keep their value, and entries over other times find their
// own keys.
TEST_F(ColladaFixture, BindingValuesSampleAsEachValueAlone)
{
    // Builds one animation whose ids all start with id, so several fit in one document: "a" gives
    // source "at", sampler "as" and channel "ac".
    const auto animation = [](const std::string& id, const std::string& times, const std::string& values,
                              const std::string& target) {
        // Counts spaces and adds one, so times must be separated by single spaces with none at the
        // ends: "0 0.5 1 2" has three and gives 4.
        const std::string count = std::to_string(std::count(times.begin(), times.end(), ' ') + 1);
        return "<animation><source id=\"" + id + "t\"><float_array id=\"" + id + "ta\" count=\"" + count +
               "\">" + times + "</float_array><technique_common><accessor source=\"#" + id + "ta\" count=\"" +
               count + "\"/></technique_common></source><source id=\"" + id + "v\"><float_array id=\"" + id +
               "va\">" + values + "</float_array><technique_common><accessor source=\"#" + id +
               "va\" stride=\"1\"/></technique_common></source><sampler id=\"" + id +
               "s\"><input semantic=\"INPUT\" source=\"#" + id +
               "t\"/><input semantic=\"OUTPUT\" source=\"#" + id + "v\"/></sampler><channel id=\"" + id +
               "c\" source=\"#" + id + "s\" target=\"" + target + "\"/></animation>";
    };
    const std::string document = colladaDocument(
        "<library_animations>" + animation("a", "0 1 2", "0 10 20", "n1/tr.X") +
        animation("b", "0 4", "0 40", "n1/tr.Y") + animation("c", "0 0.5 1 2", "5 6 7 8", "n1/tr.X") +
        "</library_animations><library_visual_scenes><visual_scene id=\"vs\"><node id=\"n1\"><translate "
        "sid=\"tr\">1 2 3</translate></node></visual_scene></library_visual_scenes>");
    parseDocument(document, [](PColladaLoaderExpat& context) {
        PDaeBindingSamplerFreelist freelist;
        PDaeAnimationOverrideBinding binding;
        // The order matters: "#ac" and "#cc" both aim at the X value, and the one added last must
        // win.
        for (const char* channel : {"#ac", "#bc", "#cc"}) {
            ASSERT_EQ(addSamplerBindings(freelist, binding,
                                         *daeCast<domChannel>(context.findElement(channel)), 3, 3),
                      PE_RESULT_NO_ERROR);
        }
        // Reaches before the first key, between keys and past the last. At time 3 the X animations
        // have ended while the Y one, with keys at 0 and 4, is still moving.
        for (const float time : {-1.0f, 0.25f, 0.75f, 1.5f, 3.0f, 9.0f}) {
            SCOPED_TRACE(time);
            float values[4] = {1, 2, 3, 4};
            evaluateBindingValues(&binding, values, 4, time);
            // The default passed here is the value the array started with, so both calls would
            // fall back to the same number.
            EXPECT_FLOAT_EQ(values[0], evaluateBinding(&binding, 0, 1, time));
            EXPECT_FLOAT_EQ(values[1], evaluateBinding(&binding, 1, 2, time));
            EXPECT_FLOAT_EQ(values[2], 3.0f);
            EXPECT_FLOAT_EQ(values[3], 4.0f);
        }
        float values[3] = {1, 2, 3};
        evaluateBindingValues(&binding, values, 3, 1.5f);
        // At 1.5 the newer X animation lies between 7 and 8 and gives 7.5, where the older one
        // would give 15. Y rises by 10 for each unit of time and reaches 15, and the third value
        // has no entry.
        EXPECT_EQ(std::vector<float>(values, values + 3), (std::vector<float>{7.5f, 15.0f, 3.0f}));
        // Without a binding the array must come back untouched, still holding the results of the
        // call before.
        evaluateBindingValues(nullptr, values, 3, 1.5f);
        EXPECT_EQ(std::vector<float>(values, values + 3), (std::vector<float>{7.5f, 15.0f, 3.0f}));
    });
}

// Without INPUT or OUTPUT, without a binding, or with a time that is not a number the default or
// a key's value comes back, never a value from outside the arrays.
TEST_F(ColladaFixture, BindingsWithoutKeysGiveTheDefault)
{
    // The semantic is written in lower case here and must still be taken as OUTPUT, giving 15
    // halfway between 10 and 20.
    parseDocument(animatedDocument("0 1", 2, "10 20", 1, "n1/tr.X", "output"),
                  [](PColladaLoaderExpat& context) {
                      auto* channel = daeCast<domChannel>(context.findElement("#c"));
                      PDaeBindingSamplerFreelist freelist;
                      PDaeAnimationOverrideBinding binding;
                      ASSERT_EQ(addSamplerBindings(freelist, binding, *channel, 3, 0), PE_RESULT_NO_ERROR);
                      EXPECT_FLOAT_EQ(evaluateBinding(&binding, 0, -7.0f, 0.5f), 15.0f);
                      // A comparison with NaN is false, so no pair of keys encloses this time; the
                      // last key's value is expected, not the default.
                      EXPECT_FLOAT_EQ(evaluateBinding(&binding, 0, -7.0f, std::nanf("")), 20.0f);
                      EXPECT_FLOAT_EQ(evaluateBinding(nullptr, 0, -7.0f, 0.5f), -7.0f);
                  });
    parseDocument(animatedDocument("0 1", 2, "10 20", 1, "n1/tr.X", "TANGENT"),
                  [](PColladaLoaderExpat& context) {
                      auto* channel = daeCast<domChannel>(context.findElement("#c"));
                      PDaeBindingSamplerFreelist freelist;
                      PDaeAnimationOverrideBinding binding;
                      // Adding the entry succeeds even though the sampler has no output; the lack
                      // shows when the binding is evaluated, as the default.
                      ASSERT_EQ(addSamplerBindings(freelist, binding, *channel, 3, 0), PE_RESULT_NO_ERROR);
                      EXPECT_FLOAT_EQ(evaluateBinding(&binding, 0, -7.0f, 0.5f), -7.0f);
                  });
}

// Entries: one for a member or index, one per value for the whole element (sampler component i to
// value i), none for a path in error; a source that is no sampler is refused.
TEST_F(ColladaFixture, ChannelsAddTheirSamplerEntries)
{
    // A whole element gives one entry for each of its three values, listed with the last added in
    // front. A single value reads sampler component 0 even though the stride is 3, and "(3)(1)" at
    // row length 4 is 1 * 4 + 3 = 7. An unclosed index adds nothing but is no failure, unlike a
    // source that is missing or of another type.
    const struct
    {
        const char* target;
        const char* source;
        PResult result;
        // Pairs of (sampler component, target component), newest first.
        std::vector<std::pair<uint32_t, int32_t>> entries;
    } cases[] = {
        {"n1/tr", "#s", PE_RESULT_NO_ERROR, {{2, 2}, {1, 1}, {0, 0}}},
        {"n1/rot.ANGLE", "#s", PE_RESULT_NO_ERROR, {{0, 3}}},
        {"n1/mx(3)(1)", "#s", PE_RESULT_NO_ERROR, {{0, 7}}},
        {"n1/mx(3", "#s", PE_RESULT_NO_ERROR, {}},
        {"n1/tr", "#t", PE_RESULT_CORRUPT_DATA, {}},
        {"n1/tr", "#nothing", PE_RESULT_CORRUPT_DATA, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.source);
        std::string document = animatedDocument("0 1", 2, "1 2 3 4 5 6", 3, c.target);
        // The search text is 11 characters long and first occurs in the channel, because the
        // accessors and inputs before it name other ids.
        document.replace(document.find("source=\"#s\""), 11, std::string("source=\"") + c.source + "\"");
        parseDocument(document, [&](PColladaLoaderExpat& context) {
            auto* channel = daeCast<domChannel>(context.findElement("#c"));
            ASSERT_NE(channel, nullptr);
            PDaeBindingSamplerFreelist freelist;
            PDaeAnimationOverrideBinding binding;
            EXPECT_EQ(addSamplerBindings(freelist, binding, *channel, 3, 4), c.result);
            std::vector<std::pair<uint32_t, int32_t>> entries;
            for (auto* entry = binding.samplers; entry != nullptr; entry = entry->next) {
                entries.emplace_back(entry->samplerComponent, entry->targetComponent);
                // The same object is expected, not a copy, so an entry depends on the document's
                // sampler staying alive.
                EXPECT_EQ(entry->sampler, context.findElement("#s"));
            }
            EXPECT_EQ(entries, c.entries);
        });
    }
}

// Compares with a small tolerance, because rotations go from degrees through sine and cosine in
// float. getElem takes the column before the row.
void expectMatrixNear(const Matrix4& actual, const Matrix4& expected)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.getElem(column, row), expected.getElem(column, row), 1e-5f)
                << "column " << column << " row " << row;
        }
    }
}

// A node's matrix is its transforms' product in document order; a binding made for one of its
// transforms replaces the animated values at the time and leaves the others as written.
TEST_F(ColladaFixture, NodeMatricesComposeAnimatedTransforms)
{
    // The angle runs from 0 at time 0 to 180 at time 2, so time 1 gives 90, the angle also written
    // in the document.
    parseDocument(animatedDocument("0 2", 2, "0 180", 1, "n1/rot.ANGLE"), [](PColladaLoaderExpat& context) {
        auto* node = daeCast<domNode>(context.findElement("#n1"));
        ASSERT_NE(node, nullptr);
        // Refreshes the transforms before their values are used. The cast is unchecked and relies
        // on this node having nothing but transforms as children; another kind of child in
        // animatedDocument would break it.
        for (daeElement* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            static_cast<daeElementTransform*>(child)->refresh();
        }
        auto* rotate = daeCast<domRotate>(findTransformBySid(node, "rot"));
        auto* matrix = daeCast<domMatrix>(findTransformBySid(node, "mx"));
        ASSERT_NE(rotate, nullptr);
        ASSERT_NE(matrix, nullptr);
        const Matrix4 translate = Matrix4::translation(Vectormath::Aos::Vector3(1.0f, 2.0f, 3.0f));
        // The document writes this matrix row by row, with 5, 6 and 7 at the row ends, which makes
        // it a plain translation.
        const Matrix4 written = Matrix4::translation(Vectormath::Aos::Vector3(5.0f, 6.0f, 7.0f));
        const Matrix4 quarter = Matrix4::rotationZ(1.5707963f);

        Matrix4 rest;
        // With no bindings the written values count. The expected product has the first child
        // leftmost, and as the rotation does not commute with the translations, a wrong order
        // would fail.
        composeNodeMatrix(rest, *node, nullptr, 0, 0.0f);
        expectMatrixNear(rest, translate * quarter * written);

        PDaeBindingSamplerFreelist freelist;
        // The middle binding has no transform set at first and must not disturb the others. The
        // last one names the matrix but has no entries, so the matrix keeps its written values.
        PDaeAnimationOverrideBinding bindings[3];
        bindings[0].transform = rotate;
        bindings[2].transform = matrix;
        ASSERT_EQ(
            addSamplerBindings(freelist, bindings[0], *daeCast<domChannel>(context.findElement("#c")), 4, 0),
            PE_RESULT_NO_ERROR);
        Matrix4 animated;
        // Time 1 gives the written angle, so this result equals the rest matrix; the call at time
        // 2 is the one that shows the animation taking effect.
        composeNodeMatrix(animated, *node, bindings, 3, 1.0f);
        expectMatrixNear(animated, translate * quarter * written);
        composeNodeMatrix(animated, *node, bindings, 3, 2.0f);
        expectMatrixNear(animated, translate * Matrix4::rotationZ(3.1415927f) * written);
        // The last binding made for a transform is the one used.
        bindings[1].transform = rotate;
        // The second binding now also names the rotation but has no entries. As it comes after the
        // first, it hides the animated angle, and the written 90 degrees return.
        composeNodeMatrix(animated, *node, bindings, 3, 2.0f);
        expectMatrixNear(animated, rest);
    });
}

// Matrix values are numbered row by row as the content writes them.
TEST_F(ColladaFixture, AnimatedMatrixValuesFollowTheContentOrder)
{
    parseDocument(animatedDocument("0 1", 2, "0 10", 1, "n1/mx(3)(1)"), [](PColladaLoaderExpat& context) {
        // Counting from 0, the matrix is the third child, after translate and rotate.
        auto* matrix = daeCast<domMatrix>(context.findElement("#n1")->getChild(2));
        ASSERT_NE(matrix, nullptr);
        matrix->refresh();
        PDaeBindingSamplerFreelist freelist;
        PDaeAnimationOverrideBinding binding;
        binding.transform = matrix;
        // Count and row length come from the matrix itself, so that "(3)(1)" becomes 1 * 4 + 3 =
        // 7, the eighth number written.
        ASSERT_EQ(addSamplerBindings(freelist, binding, *daeCast<domChannel>(context.findElement("#c")),
                                     matrix->getValueCount(), matrix->getRowLength()),
                  PE_RESULT_NO_ERROR);
        Matrix4 result;
        matrix->getMatrix(result, &binding, 0.5f);
        // Row 1, column 3: the y of the translation.
        EXPECT_FLOAT_EQ(result.getElem(3, 1), 5.0f);
        // The neighbours in the same column keep their written 5 and 7, so just the one value was
        // replaced.
        EXPECT_FLOAT_EQ(result.getElem(3, 0), 5.0f);
        EXPECT_FLOAT_EQ(result.getElem(3, 2), 7.0f);
        // Without a binding the written 6 is back: sampling must not change the values stored in
        // the element.
        matrix->getMatrix(result);
        EXPECT_FLOAT_EQ(result.getElem(3, 1), 6.0f);
    });
}

// Transforms are found by exact sid depth first in document order; other elements by sid without
// regard to case, the children of a level before the levels below.
TEST_F(ColladaFixture, ElementsAreFoundBySid)
{
    parseDocument(
        colladaDocument("<node id=\"top\"><node id=\"inner\"><rotate id=\"deep\" sid=\"rotateZ\"/>"
                        "<node id=\"deeper\" sid=\"Target\"/></node>"
                        "<rotate id=\"own\" sid=\"rotateZ\"/><scale id=\"plain\"/>"
                        "<node id=\"second\"><node id=\"level2\" sid=\"other\"/></node>"
                        "<rotate id=\"cased\" sid=\"RotateZ\"/><node id=\"near\" sid=\"TARGET\"/></node>"),
        [](PColladaLoaderExpat& context) {
            daeElement* top = context.findElement("#top");
            // "deep" comes first in document order, although "own" with the same sid sits on a
            // higher level.
            EXPECT_EQ(findTransformBySid(top, "rotateZ"), context.findElement("#deep"));
            // The search includes the element it starts from.
            EXPECT_EQ(findTransformBySid(context.findElement("#own"), "rotateZ"),
                      context.findElement("#own"));
            // Case counts here, so both elements with "rotateZ" are passed over.
            EXPECT_EQ(findTransformBySid(top, "RotateZ"), context.findElement("#cased"));
            EXPECT_EQ(findTransformBySid(top, ""), nullptr);
            // A node does carry this sid, but nodes are not transforms and must not be returned.
            EXPECT_EQ(findTransformBySid(top, "Target"), nullptr);
            EXPECT_EQ(findTransformBySid(top, "missing"), nullptr);

            // "near" is a direct child and wins over "deeper", which stands earlier in the
            // document but one level down.
            EXPECT_EQ(findDescendantBySid(top, "target"), context.findElement("#near"));
            // Two children match when case is ignored, and the earlier one is returned.
            EXPECT_EQ(findDescendantBySid(top, "ROTATEZ"), context.findElement("#own"));
            EXPECT_EQ(findDescendantBySid(top, "Other"), context.findElement("#level2"));
            // Started one level lower, the same search sees just the children of "inner" and finds
            // the other match.
            EXPECT_EQ(findDescendantBySid(context.findElement("#inner"), "target"),
                      context.findElement("#deeper"));
            EXPECT_EQ(findDescendantBySid(top, "missing"), nullptr);
        });
}

// The sample document's channels: each one's sampler at a time between its keys, the refused
// sources, and a sampler whose counts claim more keys than its arrays hold.
TEST_F(ColladaFixture, TheSampleDocumentsChannelsSample)
{
    // Row i belongs to channel i in the order gathered below, as does results[i]. Adding or moving
    // a channel in the sample file means changing both tables. Component -7 marks rows where no
    // value is animated, so the default of -7 is expected.
    const struct
    {
        int32_t component;
        float time;
        float expected;
    } expected[] = {
        {0, 0.5f, 15.0f},  {2, 1.5f, 4.5f},   {3, 1.5f, 30.0f}, {7, 0.5f, 15.0f},
        {-7, 0.5f, -7.0f}, {0, 0.5f, 15.0f},  {2, 1.5f, 30.0f}, {-7, 0.5f, -7.0f},
        {-7, 0.0f, -7.0f}, {-7, 0.0f, -7.0f}, {1, 9.0f, 0.5f},
    };
    // The refused channels are those at indices 8 and 9.
    const PResult results[] = {PE_RESULT_NO_ERROR,     PE_RESULT_NO_ERROR, PE_RESULT_NO_ERROR,
                               PE_RESULT_NO_ERROR,     PE_RESULT_NO_ERROR, PE_RESULT_NO_ERROR,
                               PE_RESULT_NO_ERROR,     PE_RESULT_NO_ERROR, PE_RESULT_CORRUPT_DATA,
                               PE_RESULT_CORRUPT_DATA, PE_RESULT_NO_ERROR};
    const Parsed parsed = parseDocument(
        readFile(std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/animations.dae"),
        [&](PColladaLoaderExpat& context) {
            std::vector<const domChannel*> channels;
            auto* walk = daeCast<domAnimation>(context.findElement("#walk"));
            ASSERT_NE(walk, nullptr);
            ASSERT_EQ(walk->animation.getCount(), 2u);
            // Walks the two nested animations in document order and gathers their channels into
            // one list, which gives the tables their numbering.
            for (uint32_t a = 0; a < 2; ++a) {
                for (uint32_t c = 0; c < walk->animation.get(a)->channel.getCount(); ++c) {
                    channels.push_back(walk->animation.get(a)->channel.get(c));
                }
            }
            // Must stop the callback on a mismatch, because the loop below uses the channel index
            // on the expected table as well.
            ASSERT_EQ(channels.size(), std::size(expected));
            for (size_t i = 0; i < channels.size(); ++i) {
                SCOPED_TRACE(channels[i]->target.get());
                // A new binding for each channel, so an entry from one channel can't hide or fill
                // in for another's.
                PDaeBindingSamplerFreelist freelist;
                PDaeAnimationOverrideBinding binding;
                // Sixteen values in rows of four is the shape of a matrix, so a target such as
                // "(3)(1)" comes out as component 7.
                EXPECT_EQ(addSamplerBindings(freelist, binding, *channels[i], 16, 4), results[i]);
                // Also evaluated for the refused channels, where the binding must give the
                // default.
                EXPECT_FLOAT_EQ(evaluateBinding(&binding, expected[i].component, -7.0f, expected[i].time),
                                expected[i].expected);
            }
        });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

} // namespace
} // namespace ColladaTest
