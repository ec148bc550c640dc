#include "ColladaTestSupport.h"

#include "core/PFileStream.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// Each fixture's tree, as the dump writes it, equals its golden text; PIMLOX_UPDATE_GOLDEN=1 writes
// the golden texts instead.
TEST_F(ColladaFixture, FixturesGiveTheirGoldenTrees)
{
    const std::string folder = std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/";
    const bool update = std::getenv("PIMLOX_UPDATE_GOLDEN") != nullptr;
    for (const char* name : {"scene", "primitives", "controllers", "libraries"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + name + ".dae";
        PFileStream stream(path.c_str(), nullptr, true);
        ASSERT_TRUE(stream.isOpen());
        const Parsed parsed = parseStream(&stream);
        ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
        const std::string dump = parsed.tree + "-- printed --\n" + parsed.printed;
        if (update) {
            std::ofstream(folder + name + ".txt", std::ios::binary) << dump;
        }
        EXPECT_EQ(dump, readFile(folder + name + ".txt"));
    }
}

} // namespace
} // namespace ColladaTest
