/*
 * Feeds the loader documents whose counts, offsets or text lengths are extreme and checks that
 * they still parse without error. The cases with huge counts each run in a child process, which
 * lets peak memory be measured per case. The other tests search the printed tree for the values
 * that must have survived.
 */
#include "ColladaTestSupport.h"

#include "support/ChildProcess.h"

#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

struct HostileCase
{
    const char* what;
    std::string body;
};

// Counts are claims of the file: a huge count with three values behind it reserves next to nothing.
TEST_F(ColladaFixture, HugeCountsCostNothingUntilValuesCome)
{
    const HostileCase cases[] = {
        {"float array", "<float_array count=\"2000000000\">1 2 3</float_array>"},
        {"name array", "<Name_array count=\"2000000000\">a b c</Name_array>"},
        {"IDREF array", "<IDREF_array count=\"2000000000\">a b c</IDREF_array>"},
        {"triangles",
         "<triangles count=\"2000000000\"><input offset=\"2147483647\"/><p>1 2 3</p></triangles>"},
        {"polylist", "<polylist count=\"2000000000\"><input offset=\"9\"/><vcount>4294967295 1 "
                     "2</vcount><p>1 2 3</p></polylist>"},
        {"vertex weights",
         "<vertex_weights count=\"2000000000\"><vcount>4294967295 7 8</vcount><v>1 2 3</v></vertex_weights>"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = colladaDocument(c.body);
        // The document is built before this reading, so its own size belongs to the baseline and
        // not to the growth.
        const uint64_t before = TestSupport::residentBytes();
        // The child passes its verdict through the exit code, 0 for a parse without error.
        const TestSupport::ChildOutcome child = TestSupport::runInChild(
            [&] { return parseDocument(document).result == PE_RESULT_NO_ERROR ? 0 : 1; });
        EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
        // The peak may lie below the baseline, where an unsigned subtraction would wrap round to a
        // huge number.
        const uint64_t growth = child.peakResidentBytes > before ? child.peakResidentBytes - before : 0;
        // The limit is 16 MiB, while two thousand million four-byte values would take about 8 GB.
        EXPECT_LT(growth, uint64_t{16} << 20);
    }
}

// A negative offset and a primitive without inputs give a stride of at least one.
TEST_F(ColladaFixture, NegativeOffsetsAndMissingInputsKeepTheStridePositive)
{
    for (const char* body : {"<polygons count=\"1\"><input offset=\"-1\"/><p>1 2</p></polygons>",
                             "<polygons count=\"1\"><input offset=\"-2147483648\"/><p>1 2</p></polygons>",
                             "<polygons count=\"1\"><p>1 2</p></polygons>"}) {
        SCOPED_TRACE(body);
        const Parsed parsed = parseDocument(colladaDocument(body));
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        // Both indices must come through, whichever offset was given.
        EXPECT_NE(parsed.tree.find("P values=[1 2]"), std::string::npos) << parsed.tree;
    }
}

// Strings longer than a pool block are kept whole, in a block of their own.
TEST_F(ColladaFixture, LongAttributeTextsAreKeptWhole)
{
    const std::string id(30000, 'i');
    const Parsed parsed =
        parseDocument(colladaDocument("<node id=\"" + id + "\"/><instance_geometry url=\"#" + id + "\"/>"));
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    EXPECT_NE(parsed.tree.find("Node id='" + id + "'"), std::string::npos);
    // The id follows the arrow directly, without the # that the url attribute has in front.
    EXPECT_NE(parsed.tree.find("->" + id), std::string::npos);
}

} // namespace
} // namespace ColladaTest
