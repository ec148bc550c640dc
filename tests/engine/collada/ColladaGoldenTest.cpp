#include "ColladaTestSupport.h"
#include "SceneConversionSupport.h"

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

// The database saved in its XML form, with the stamps of who saved it, where and when (which change
// from run to run) blanked; empty when it cannot be saved.
std::string savedDatabase(PDatabase* database)
{
    TestSupport::TempDir saved;
    database->getLock().lockExclusive();
    const PResult result =
        database->saveToFile("converted.xml", ("file:" + saved.path().string()).c_str(), false);
    database->getLock().unlockExclusive();
    EXPECT_EQ(result, PE_RESULT_NO_ERROR);
    std::string written = readFile(saved.file("converted.xml"));
    const size_t stamps = written.find("<RUVVDATABASE ");
    const size_t scale = written.find(" scale=", stamps);
    if (result != PE_RESULT_NO_ERROR || scale == std::string::npos) {
        return {};
    }
    written.replace(stamps, scale - stamps,
                    "<RUVVDATABASE creator=\"\" creationMachine=\"\" creationDate=\"\"");
    return written;
}

// The saved database equals the fixture's golden database file; PIMLOX_UPDATE_GOLDEN=1 writes it.
void expectGoldenDatabase(PDatabase* database, const std::string& golden)
{
    const std::string written = savedDatabase(database);
    ASSERT_FALSE(written.empty());
    if (std::getenv("PIMLOX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << written;
    }
    EXPECT_EQ(written, readFile(golden));
}

// Each converted fixture, saved in the XML database form, equals its golden database file.
TEST_F(ColladaFixture, ConvertedMeshesGiveTheirGoldenDatabases)
{
    const std::string folder = std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/";
    for (const char* name : {"cube", "mixed", "coloured", "rig", "bindings"}) {
        SCOPED_TRACE(name);
        PDatabase::setUniqueNameCounter(0);
        PDatabase* database = makeDatabase(name);
        const std::string path = folder + name + ".dae";
        PFileStream stream(path.c_str(), nullptr, true);
        ASSERT_TRUE(stream.isOpen());
        database->getLock().lockExclusive();
        ASSERT_EQ(database->loadFromStream(&stream), PE_RESULT_NO_ERROR);
        database->getLock().unlockExclusive();
        expectGoldenDatabase(database, folder + name + ".xml");
    }
}

// A tail skinned to three joints over a morph towards a flared target, its joints' bends and the
// morph weight keyed over a second: the skin, joint boxes, skeleton, morph trees, weights object and
// animation with its channels all save into the golden database.
TEST_F(SceneFixture, ASkinnedMorphedAnimatedCharacterGivesItsGoldenDatabase)
{
    const std::string folder = std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/";
    PDatabase::setUniqueNameCounter(0);
    ASSERT_EQ(load(readFile(folder + "character.dae")), PE_RESULT_NO_ERROR) << printed;
    expectGoldenDatabase(database, folder + "character.xml");
}

} // namespace
} // namespace ColladaTest
