/*
 * Tests the readers of COLLADA 1.3.1 elements, from splitting raw text into numbers and names up
 * to sources and combiners. Most tests pass an XML snippet through the fixture's read, which
 * parses it, keeps the document alive and has the object under test fill itself from the root
 * element. The result code is compared first, then the values the object exposes. Later tests
 * build on what earlier ones establish: accessors address arrays inside a source, and combiner
 * inputs refer to sources that must already be in the loader's table.
 */
#include "ColladaTestSupport.h"

#include "collada/loader/PColladaDocumentObjects.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEArray.h"
#include "collada/older/DAEInputGroup.h"
#include "collada/older/DAESource.h"
#include "collada/older/DAETextParsers.h"
#include "core/PBufferStream.h"
#include "support/PrintCapture.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using namespace Ruviv::PCollada;

// Reads elements of snippets into document objects with the loader of a 1.3.1 document.
class OlderObjectsFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        ColladaFixture::SetUp();
        database = makeDatabase("older-objects");
        // The loader keys objects by the version of the document it loaded last.
        const std::string empty = "<COLLADA version=\"1.3.1\"/>";
        PBufferStream stream(reinterpret_cast<const uint8_t*>(empty.data()), empty.size());
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a loader that has not loaded a document.
        ASSERT_EQ(loader.load(&stream, database), PE_RESULT_NO_ERROR);
    }

    // Parses the snippet into a document of its own and lets the object read the root element. The
    // parse check is not fatal, so a malformed snippet is reported but still handed on. Callers
    // judge the returned result themselves, because many cases expect a failure.
    template <typename T> PResult read(T& object, const std::string& snippet)
    {
        documents.push_back(std::make_unique<TiXmlDocument>());
        documents.back()->Parse(snippet.c_str());
        EXPECT_FALSE(documents.back()->Error()) << snippet;
        // Capturing starts after the parse, so printed holds just the output of this one read and
        // replaces that of the read before.
        TestSupport::PrintCapture capture;
        const PResult result = object.read(documents.back()->RootElement(), database, &loader);
        printed = capture.text();
        return result;
    }

    PDatabase* database = nullptr;
    // The objects' texts point into the documents, which therefore outlive the loader.
    std::vector<std::unique_ptr<TiXmlDocument>> documents;
    // Declared after documents on purpose of lifetime: members are destroyed in reverse order, so
    // the loader goes while the texts still exist.
    PColladaLoader loader;
    std::string printed;
};

// The arrays start with 9 or "x" so that an untouched element can be told from a written one. This
// matters because the parsers differ in how they treat elements for which the text has no token.
TEST(OlderTextParsers, TokensAreSplitAtTheFourWhiteSpacesOnly)
{
    float floats[4] = {9, 9, 9, 9};
    parseFloats(floats, "1 2 3", 4);
    // Floats without a token keep their former value: three tokens for four elements leave the
    // last at 9.
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{1, 2, 3, 9}));
    // A vertical tab is part of a token: "1\v2" reads as 1.
    float tabbed[3] = {9, 9, 9};
    parseFloats(tabbed, "1\v2\t\r\n3", 3);
    // The text holds two tokens, "1\v2" and "3". The run of tab, carriage return and line feed
    // separates once, so 3 lands in the second element and the third stays 9.
    EXPECT_EQ(std::vector<float>(tabbed, tabbed + 3), (std::vector<float>{1, 3, 9}));
    // A token of a vertical tab alone is no number and does not reach into the next token.
    float alone[2] = {9, 9};
    parseFloats(alone, "\v 3", 2);
    EXPECT_EQ(std::vector<float>(alone, alone + 2), (std::vector<float>{0, 3}));
    // The trailing space starts no further token, so the count is 2.
    EXPECT_EQ(countTokens("1\v2\t\r\n3 "), 2u);
    EXPECT_EQ(countTokens(nullptr), 0u);

    int32_t ints[4] = {9, 9, 9, 9};
    parseInts(ints, "1 2 3", 4);
    // Integers without a token are set to 0, unlike floats: the fourth element loses its 9.
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{1, 2, 3, 0}));
    uint8_t bools[4] = {9, 9, 9, 9};
    parseBools(bools, " true false truest", 4);
    // "truest" reads as true, so a token need only begin with that word. The leading space gives
    // no empty token, and the missing fourth value becomes 0.
    EXPECT_EQ(std::vector<uint8_t>(bools, bools + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
    std::string names[3] = {"x", "x", "x"};
    parseNames(names, "\tjoint1 joint2", 3);
    // A name without a token is cleared: the third goes from "x" to the empty string.
    EXPECT_EQ(std::vector<std::string>(names, names + 3), (std::vector<std::string>{"joint1", "joint2", ""}));
}

// Every token reads as strtod and strtol read it: signs, exponents, hexadecimal, infinity, values
// out of range and bytes after the number included; but a float written with a decimal comma reads
// as the number its writer meant.
TEST(OlderTextParsers, NumbersReadAsTheCLibraryReadsThem)
{
    const char* const tokens[] = {
        "0",     "-0",     "1.5",    "-.25",     ".5",         "+2",          "1e3",
        "2E-2",  "1e",     "0x1p3",  "0x10",     "inf",        "-Infinity",   "nan",
        "1e999", "-1e999", "1e-999", "4e-320",   "3.5kg",      "-",           ".",
        "1,2,3", "7-3",    "0.1",    "16777217", "2147483648", "-2147483649", "99999999999999999999"};
    for (const char* token : tokens) {
        SCOPED_TRACE(token);
        float value = 9;
        parseFloats(&value, token, 1);
        // The expected value goes through double and is then narrowed, so the parser must round
        // the same way. 16777217, for example, has no exact float and becomes 16777216.
        const auto expected = static_cast<float>(std::strtod(token, nullptr));
        // A NaN equals nothing, itself included, and its payload bits may differ, so only the fact
        // of being NaN is compared.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value));
        } else {
            // Comparing bits instead of values keeps "-0" apart from "0", which compare equal as
            // floats.
            EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(expected));
        }
        int32_t number = 9;
        parseInts(&number, token, 1);
        // Out-of-range integers follow the platform's long. Where it has 64 bits, 2147483648 is
        // narrowed to -2147483648; where it has 32, strtol has already clamped it to 2147483647.
        // Base 10 makes "0x10" read as 0.
        EXPECT_EQ(number, static_cast<int32_t>(std::strtol(token, nullptr, 10)));
    }
    float values[2] = {9, 9};
    parseFloats(values, "12,5 -0,010000", 2);
    // One comma between digits acts as a decimal point, so "12,5" gives 12.5. With two commas, as
    // in "1,2,3" above, the token reads as strtod reads it, which is 1.
    EXPECT_EQ(std::vector<float>(values, values + 2), (std::vector<float>{12.5f, -0.01f}));
}

// One array element with the state expected after reading it. Kind and count are expected for
// failing reads too.
struct ArrayCase
{
    const char* element;
    PResult result;
    DAEArray::Kind kind;
    uint32_t count;
};

TEST_F(OlderObjectsFixture, ArraysReadTheirKindAndCount)
{
    const ArrayCase cases[] = {
        {"<array type='float' count='2'>0.5 1.5</array>", PE_RESULT_NO_ERROR, DAEArray::kFloat, 2},
        {"<array type='Name' count='1'>a</array>", PE_RESULT_NO_ERROR, DAEArray::kName, 1},
        {"<array type='token' count='1'>a</array>", PE_RESULT_NO_ERROR, DAEArray::kToken, 1},
        {"<array type='int' count='0'/>", PE_RESULT_NO_ERROR, DAEArray::kInt, 0},
        {"<array type='double' count='1'>1</array>", PE_RESULT_INSUFFICIENT_INFORMATION, DAEArray::kUnread,
         0},
        {"<array count='1'>1</array>", PE_RESULT_CORRUPT_DATA, DAEArray::kUnread, 0},
        {"<array type='float'>1</array>", PE_RESULT_CORRUPT_DATA, DAEArray::kUnread, 0},
        // A count that is no number reads as 0; one the text cannot hold is refused.
        {"<array type='float' count='many'>1</array>", PE_RESULT_NO_ERROR, DAEArray::kFloat, 0},
        {"<array type='float' count='4000000000'>1</array>", PE_RESULT_CORRUPT_DATA, DAEArray::kFloat,
         4000000000u},
        {"<array type='float' count='-1'/>", PE_RESULT_CORRUPT_DATA, DAEArray::kFloat, 4294967295u},
    };
    // A missing type, a missing count or an unsupported type leaves the array unread with count 0.
    // A count that is too large fails only after kind and count were stored, so both are still
    // visible; "-1" wraps to 4294967295 and is refused the same way.
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.element);
        DAEArray array;
        EXPECT_EQ(read(array, c.element), c.result);
        EXPECT_EQ(array.getKind(), c.kind);
        EXPECT_EQ(array.getCount(), c.count);
    }
    DAEFloatArray floats;
    // Having fewer values than the count is accepted: three values for a count of 4 still read
    // without error.
    ASSERT_EQ(read(floats, "<float_array count='4'>1 2 3</float_array>"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(*static_cast<const float*>(floats.getElement(2)), 3.0f);
    // Index 4 equals the count and is the first one out of range, which gives null.
    EXPECT_EQ(floats.getElement(4), nullptr);
    DAEBoolArray bools;
    ASSERT_EQ(read(bools, "<bool_array count='3'>true false truest</bool_array>"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(std::vector<uint8_t>(bools.getBools(), bools.getBools() + 3), (std::vector<uint8_t>{1, 0, 1}));
    DAEIntArray ints;
    EXPECT_EQ(read(ints, "<int_array>1</int_array>"), PE_RESULT_CORRUPT_DATA);
    // Without a text the values are left as they were made.
    DAENameArray names;
    ASSERT_EQ(read(names, "<Name_array count='2'><x/></Name_array>"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(names.getNames()[1], "");
}

TEST_F(OlderObjectsFixture, ParametersAreFoundIgnoringCase)
{
    DAETechnique technique;
    ASSERT_EQ(read(technique, "<technique profile='COMMON'><param name='YFOV' sid='Fov'>41</param>"
                              "<param name='ZNEAR'/></technique>"),
              PE_RESULT_NO_ERROR);
    ASSERT_NE(technique.findParameter("yfov"), nullptr);
    EXPECT_STREQ(technique.findParameter("yfov")->value, "41");
    // Both lookups must return the same object, found once by its sid 'Fov' and once by its name
    // 'YFOV'.
    EXPECT_EQ(technique.findParameterBySid("FOV"), technique.findParameter("YFOV"));
    EXPECT_EQ(technique.findParameter(nullptr), nullptr);
    // The sid lookup does not fall back to names: "yfov" matches only the name here.
    EXPECT_EQ(technique.findParameterBySid("yfov"), nullptr);
    float value = 0.0f;
    EXPECT_TRUE(technique.getFloat("Yfov", value));
    EXPECT_EQ(value, 41.0f);
    // getFloat fails both for a parameter that exists without text, such as ZNEAR, and for one
    // that is not there, such as zfar.
    EXPECT_FALSE(technique.getFloat("znear", value));
    EXPECT_FALSE(technique.getFloat("zfar", value));

    DAEParameter parameter;
    // A parameter without a name is refused, while ZNEAR above, which has a name but no text, was
    // accepted.
    EXPECT_EQ(read(parameter, "<param flow='inout'/>"), PE_RESULT_CORRUPT_DATA);
}

// Each value equals its own index, so a value read through an accessor shows which position was
// addressed. Eight is no multiple of 3, which leaves an incomplete last element for a stride of 3.
const char* const kPositions = "<float_array id='xyz' count='8'>0 1 2 3 4 5 6 7</float_array>";

std::string sourceWith(const std::string& arrays, const std::string& accessor)
{
    return "<source id='s'>" + arrays + "<technique profile='COMMON'>" + accessor + "</technique></source>";
}

TEST_F(OlderObjectsFixture, AccessorsAddressTheirArrayWithinItsValues)
{
    DAESource source;
    ASSERT_EQ(
        read(source, sourceWith(kPositions, "<accessor source='#xyz' count='3' stride='3'><param name='X'/>"
                                            "<param name='Y'/><param name='Z'/></accessor>")),
        PE_RESULT_NO_ERROR);
    const DAEAccessor* accessor = source.getAccessor(0);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(source.getAccessor(1), nullptr);
    EXPECT_EQ(accessor->getParameterCount(), 3u);
    ASSERT_NE(accessor->getElement(1), nullptr);
    // Element 1 starts at 1 * 3 = 3, and the value there is 3.
    EXPECT_EQ(*static_cast<const float*>(accessor->getElement(1)), 3.0f);
    // Element 2 would read values 6, 7 and a ninth the array does not have.
    EXPECT_EQ(accessor->getElement(2), nullptr);
    // Index 3 is refused by the accessor's own count of 3, whatever the array holds.
    EXPECT_EQ(accessor->getElement(3), nullptr);

    DAESource offset;
    ASSERT_EQ(read(offset, sourceWith(kPositions, "<accessor source='#xyz' count='4' offset='1' stride='2'>"
                                                  "<param name='U'/></accessor>")),
              PE_RESULT_NO_ERROR);
    // Element 3 starts at 1 + 3 * 2 = 7, the last value. It is valid although a full stride would
    // reach index 8, because the single parameter needs one value only.
    EXPECT_EQ(*static_cast<const float*>(offset.getAccessor(0)->getElement(3)), 7.0f);
    // Defaults: no count, stride 1, offset 0.
    DAESource defaults;
    ASSERT_EQ(read(defaults, sourceWith(kPositions, "<accessor source='#xyz'/>")), PE_RESULT_NO_ERROR);
    EXPECT_EQ(defaults.getAccessor(0)->count, 0u);
    EXPECT_EQ(defaults.getAccessor(0)->stride, 1u);
    // With a count of 0 even the first element is null, although the array has eight values.
    EXPECT_EQ(defaults.getAccessor(0)->getElement(0), nullptr);
}

// A snippet with the result its reading must give, used for sources and for combiners. The name
// appears in the trace of a failing case.
struct SourceCase
{
    const char* name;
    std::string source;
    PResult result;
};

TEST_F(OlderObjectsFixture, SourcesResolveTheirAccessorsArrays)
{
    // The reference loses its first character and the rest is matched against the arrays, by name
    // where an array has no id. The failing array shows that its own result is passed on instead
    // of a general one.
    const SourceCase cases[] = {
        {"the first character is dropped, whatever it is",
         sourceWith(kPositions, "<accessor source='*xyz'/>"), PE_RESULT_NO_ERROR},
        {"an array named but without id",
         sourceWith("<float_array name='n' count='0'/>", "<accessor source='#n'/>"), PE_RESULT_NO_ERROR},
        {"no such array", sourceWith(kPositions, "<accessor source='#abc'/>"), PE_RESULT_CORRUPT_DATA},
        {"no reference", sourceWith(kPositions, "<accessor/>"), PE_RESULT_CORRUPT_DATA},
        {"an empty reference", sourceWith(kPositions, "<accessor source=''/>"), PE_RESULT_CORRUPT_DATA},
        {"another profile", "<source><technique profile='common'/></source>", PE_RESULT_CORRUPT_DATA},
        {"a failing array", sourceWith("<array type='half' count='1'>1</array>", ""),
         PE_RESULT_INSUFFICIENT_INFORMATION},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        DAESource source;
        EXPECT_EQ(read(source, c.source), c.result);
    }
    // Generic arrays come first, then each typed kind, whatever the document's order.
    DAESource ordered;
    ASSERT_EQ(
        read(ordered, sourceWith("<int_array id='i' count='1'>4</int_array><bool_array id='b' count='1'/>"
                                 "<float_array id='f' count='1'>2</float_array><array id='a' type='int' "
                                 "count='1'/>",
                                 "<accessor source='#i' count='1'/>")),
        PE_RESULT_NO_ERROR);
    std::vector<std::string> order;
    for (const DAEArray* array : ordered.getArrays()) {
        order.emplace_back(array->getId());
    }
    // The document lists i, b, f, a; reading gives the generic array first, then float, int and
    // bool.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "f", "i", "b"}));
    // The accessor is tied to the array by its id, so it finds "i" at index 2 even though that
    // array came first in the document.
    EXPECT_EQ(ordered.getAccessor(0)->array, ordered.getArrays()[2]);
    EXPECT_EQ(*static_cast<const int32_t*>(ordered.getAccessor(0)->getElement(0)), 4);
}

TEST_F(OlderObjectsFixture, CombinersHoldAtMostTheirCountOfFittingLists)
{
    // Entered in the loader's table, which owns it from then on.
    auto* weights = new DAESource;
    ASSERT_EQ(read(*weights,
                   "<source id='w'><float_array id='wa' count='2'>1 0.5</float_array>"
                   "<technique profile='COMMON'><accessor source='#wa' count='2'/></technique></source>"),
              PE_RESULT_NO_ERROR);
    // Both sources must be in the table before a combiner is read, because its inputs look up "#w"
    // and "#j" there. The case of "#none" shows that an unresolved reference fails.
    ASSERT_EQ(loader.addDAEBaseObject(weights), PE_RESULT_NO_ERROR);
    auto* joints = new DAESource;
    ASSERT_EQ(read(*joints,
                   "<source id='j'><Name_array id='ja' count='1'>hip</Name_array>"
                   "<technique profile='COMMON'><accessor source='#ja' count='1'/></technique></source>"),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(loader.addDAEBaseObject(joints), PE_RESULT_NO_ERROR);
    // Two inputs of different sources make two columns, so the lists below must hold whole pairs:
    // "0 0 1 1" is two pairs, while "0 0 1" ends in the middle of one.
    const std::string inputs = "<input semantic='JOINT' source='#j'/><input semantic='WEIGHT' source='#w'/>";
    const SourceCase cases[] = {
        {"two lists of pairs", "<combiner count='2'>" + inputs + "<v>0 0 1 1</v><v>2 1</v></combiner>",
         PE_RESULT_NO_ERROR},
        {"no count", "<combiner>" + inputs + "</combiner>", PE_RESULT_CORRUPT_DATA},
        {"more lists than the count", "<combiner count='1'>" + inputs + "<v>0 0</v><v>0 0</v></combiner>",
         PE_RESULT_CORRUPT_DATA},
        {"a list of a half pair", "<combiner count='1'>" + inputs + "<v>0 0 1</v></combiner>",
         PE_RESULT_CORRUPT_DATA},
        {"a list without text", "<combiner count='1'>" + inputs + "<v/></combiner>", PE_RESULT_CORRUPT_DATA},
        {"lists without inputs", "<combiner count='1'><v>0</v></combiner>", PE_RESULT_CORRUPT_DATA},
        {"an input of nothing", "<combiner count='1'><input semantic='JOINT' source='#none'/></combiner>",
         PE_RESULT_CORRUPT_DATA},
        // An input without idx shares the column of an earlier one of its source.
        {"one source twice",
         "<combiner count='1'><input semantic='JOINT' source='#w'/><input semantic='WEIGHT' "
         "source='#w' idx='1'/><v>0 1 2</v></combiner>",
         PE_RESULT_NO_ERROR},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        DAECombiner combiner;
        EXPECT_EQ(read(combiner, c.source), c.result);
    }
    // The loop checked results only; the first case is read once more to look at the contents.
    DAECombiner combiner;
    ASSERT_EQ(read(combiner, cases[0].source), PE_RESULT_NO_ERROR);
    EXPECT_EQ(combiner.inputs.columnCount, 2u);
    EXPECT_EQ(combiner.lists, (std::vector<std::vector<int32_t>>{{0, 0, 1, 1}, {2, 1}}));
    // The longest list is measured in integers, not pairs: {0, 0, 1, 1} counts as 4.
    EXPECT_EQ(combiner.longestList, 4u);
}

} // namespace
} // namespace ColladaTest
