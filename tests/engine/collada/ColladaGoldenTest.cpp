#include "ColladaTestSupport.h"

#include "core/PDatabase.h"
#include "core/PFileStream.h"
#include "support/TempDir.h"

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

// Each converted fixture, saved in the XML database form, equals its golden database file.
TEST_F(ColladaFixture, ConvertedMeshesGiveTheirGoldenDatabases)
{
    const std::string folder = std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/";
    const bool update = std::getenv("PIMLOX_UPDATE_GOLDEN") != nullptr;
    for (const char* name : {"cube", "mixed", "coloured", "rig", "bindings"}) {
        SCOPED_TRACE(name);
        PDatabase::setUniqueNameCounter(0);
        PDatabase* database = makeDatabase(name);
        const std::string path = folder + name + ".dae";
        PFileStream stream(path.c_str(), nullptr, true);
        ASSERT_TRUE(stream.isOpen());
        database->getLock().lockExclusive();
        ASSERT_EQ(database->loadFromStream(&stream), PE_RESULT_NO_ERROR);
        TestSupport::TempDir saved;
        ASSERT_EQ(database->saveToFile("converted.xml", ("file:" + saved.path().string()).c_str(), false),
                  PE_RESULT_NO_ERROR);
        database->getLock().unlockExclusive();
        // Who saved it, where and when change from run to run: the stamps before "scale" are blanked.
        std::string written = readFile(saved.file("converted.xml"));
        const size_t stamps = written.find("<RUVVDATABASE ");
        const size_t scale = written.find(" scale=", stamps);
        ASSERT_NE(scale, std::string::npos);
        written.replace(stamps, scale - stamps, "<RUVVDATABASE creator=\"\" creationMachine=\"\" creationDate=\"\"");
        if (update) {
            std::ofstream(folder + name + ".xml", std::ios::binary) << written;
        }
        EXPECT_EQ(written, readFile(folder + name + ".xml"));
    }
}

} // namespace
} // namespace ColladaTest
