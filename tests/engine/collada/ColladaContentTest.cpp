/*
 * Checks how the number and name lists inside COLLADA elements are read, and that the outcome does
 * not depend on where an input block ends. A body is wrapped either plainly by colladaDocument or
 * by splitDocument, whose filler comment moves a block boundary to a chosen byte of it.
 * parseDocument yields a result code and a printed tree, and a callback can look at the elements
 * through findFirst. The results are held against expected text, the C library's conversions and
 * list capacities.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domGeometry.h"
#include "collada/dom/domPrimitives.h"
#include "collada/import14/PColladaLoaderExpat.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// The document with the body placed so that the first 2048-byte block ends `offset` bytes into it.
std::string splitDocument(const std::string& body, size_t offset)
{
    const std::string head = "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><!--";
    // The 3 is the length of the closing "-->", so the body starts exactly `offset` bytes before
    // the block ends. The head is 51 bytes, which makes the padding 1994 for offset 0; a larger
    // offset than that would wrap the unsigned subtraction.
    const size_t padding = PColladaLoaderExpat::kBlockSize - head.size() - 3 - offset;
    return head + std::string(padding, 'x') + "-->" + body + "</COLLADA>\n";
}

struct ContentCase
{
    const char* what;
    std::string body;
    // A fragment to be found somewhere in the printed tree, not the whole print.
    std::string expected;
};

// The matrix is written row by row but printed column by column, so 5.25, -65 and 7 end up in the
// last group. Bytes of 128 and up separate names, so "ab\xc3\xa9z  q" gives three names. The
// wrapping sum is 4294967295 + 2 = 2^32 + 1, which leaves 1.
const ContentCase kContentCases[] = {
    {"matrix of sixteen numbers", "<matrix>1 0 0 5.25 0 1 0 -6.5e1 0 0 1 7 0 0 0 1</matrix>",
     "matrix=[1 0 0 0 | 0 1 0 0 | 0 0 1 0 | 5.25 -65 7 1]"},
    {"float array holds more than its count", "<float_array count=\"3\">1 2.5 3 4 5</float_array>",
     "count=3 values=[1 2.5 3 4 5]"},
    {"translate keeps its first three numbers", "<translate>1 2 3 4</translate>", "| 1 2 3 1]"},
    {"translate short of numbers keeps zeros", "<translate>  7\t8  </translate>", "| 7 8 0 1]"},
    {"name array splits at bytes of 128 and up", "<Name_array count=\"4\">ab\xc3\xa9z  q</Name_array>",
     "names=[ab z q]"},
    {"name array keeps at most its count", "<Name_array count=\"3\">a b c d</Name_array>", "names=[a b c]"},
    {"name array without count keeps nothing", "<Name_array>a b c</Name_array>", "names=[]"},
    {"vcount sums its values", "<polylist count=\"3\"><vcount>3 4 4</vcount></polylist>",
     "total=11 values=[3 4 4]"},
    {"vcount sum wraps in 32 bits", "<vcount>4294967295 2</vcount>", "total=1 values=[4294967295 2]"},
    {"index list of a triangle list",
     "<triangles count=\"1\"><input offset=\"0\"/><p>\n 0 1\n 2\n</p></triangles>", "values=[0 1 2]"},
};

TEST_F(ColladaFixture, ContentReadsTheSameWholeAndSplitAtEveryOffset)
{
    for (const ContentCase& c : kContentCases) {
        SCOPED_TRACE(c.what);
        const Parsed whole = parseDocument(colladaDocument(c.body));
        ASSERT_EQ(whole.result, PE_RESULT_NO_ERROR);
        EXPECT_NE(whole.tree.find(c.expected), std::string::npos) << whole.tree;
        // The upper bound is inclusive, so the last round puts the boundary right after the body's
        // final byte.
        for (size_t offset = 0; offset <= c.body.size(); ++offset) {
            SCOPED_TRACE(testing::Message() << "split at " << offset);
            const Parsed split = parseDocument(splitDocument(c.body, offset));
            ASSERT_EQ(split.result, PE_RESULT_NO_ERROR);
            EXPECT_EQ(split.tree, whole.tree);
        }
    }
}

// Searches depth first, testing the element itself before its children, so the match earliest in
// document order wins. The element must not be null; the result is null when nothing matches.
template <typename T> T* findFirst(daeElement* element)
{
    if (T* found = daeCast<T>(element)) {
        return found;
    }
    for (daeElement* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (T* found = findFirst<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

// Tokens convert exactly as the C library converts them on their own, split or not.
TEST_F(ColladaFixture, TokensConvertAsTheCLibraryDoes)
{
    const char* const tokens[] = {"+1",  "1e3",         "0x10",       "inf",   "1.5abc", "-0", "abc",
                                  "0.1", "-2147483649", "4294967296", "1e400", "-.5",    "007"};
    for (const char* token : tokens) {
        SCOPED_TRACE(token);
        const std::string body = std::string("<float_array count=\"1\">") + token + "</float_array>" +
                                 "<triangles><p>" + token + "</p></triangles>";
        // The opening float_array tag is 23 bytes long, so 24 and 25 end the block one and two
        // characters into the token, while 0 ends it before the body.
        for (size_t offset : {size_t{0}, size_t{24}, size_t{25}, size_t{40}}) {
            float floatValue = -1.0f;
            uint32_t uintValue = 7;
            const Parsed parsed =
                parseDocument(splitDocument(body, offset), [&](PColladaLoaderExpat& context) {
                    floatValue = findFirst<domFloat_Array>(context.getRoot())->getValues().at(0);
                    uintValue = findFirst<domP>(context.getRoot())->getValues().at(0);
                });
            ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR);
            const float expectedFloat = static_cast<float>(std::atof(token));
            // Compares bits, because == would accept 0 where "-0" must give negative zero.
            EXPECT_EQ(std::memcmp(&floatValue, &expectedFloat, sizeof(float)), 0) << floatValue;
            // The same token can differ by list: "0x10" is 16 as a float but 0 here, and "1e3" is
            // 1000 but 1.
            EXPECT_EQ(uintValue, static_cast<uint32_t>(std::atoi(token)));
        }
    }
}

struct ReserveCase
{
    const char* what;
    std::string body;
    size_t reserved;
};

// Lists reserve what their element expects before the first value, and never more than 1 Mi
// values on the word of a count.
TEST_F(ColladaFixture, ListsReserveTheirExpectedCountUpToALimit)
{
    // For lists in a primitive the expected size is vertices times the highest input offset plus
    // one: two triangles with offsets 0 and 1 need 2 * 3 * 2 = 12, and the polylist needs (3 + 4)
    // * 2 = 14. Strips and fans count one vertex each, and polygons show just the room for their
    // single value.
    const ReserveCase cases[] = {
        {"triangles, two inputs",
         "<triangles count=\"2\"><input offset=\"0\"/><input offset=\"1\"/><p>1</p></triangles>", 12},
        {"lines", "<lines count=\"3\"><input offset=\"2\"/><p>1</p></lines>", 18},
        {"tristrips", "<tristrips count=\"4\"><input offset=\"0\"/><p>1</p></tristrips>", 4},
        {"polylist by its vcount",
         "<polylist count=\"2\"><input offset=\"1\"/><vcount>3 4</vcount><p>1</p></polylist>", 14},
        {"polygons", "<polygons count=\"9\"><input offset=\"1\"/><p>1</p></polygons>", 1},
        {"negative offset counts as 0", "<triangles count=\"1\"><input offset=\"-1\"/><p>1</p></triangles>",
         3},
        {"no inputs", "<trifans count=\"5\"><p>1</p></trifans>", 5},
        {"float array count", "<float_array count=\"40\">1</float_array>", 40},
        {"float array huge count", "<float_array count=\"2000000000\">1</float_array>", 1u << 20},
        {"triangles huge count",
         "<triangles count=\"2000000000\"><input offset=\"2000000000\"/><p>1</p></triangles>", 1u << 20},
    };
    for (const ReserveCase& c : cases) {
        SCOPED_TRACE(c.what);
        size_t reserved = 0;
        const Parsed parsed = parseDocument(colladaDocument(c.body), [&](PColladaLoaderExpat& context) {
            if (auto* p = findFirst<domP>(context.getRoot())) {
                // Each body holds one value in its list, so a capacity above 1 comes from the
                // reservation.
                reserved = p->getValues().capacity();
            } else if (auto* floats = findFirst<domFloat_Array>(context.getRoot())) {
                reserved = floats->getValues().capacity();
            }
        });
        ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        EXPECT_EQ(reserved, c.reserved);
    }
}

} // namespace
} // namespace ColladaTest
