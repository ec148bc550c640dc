#include "ColladaTestSupport.h"

#include "animation/PAnimationModule.h"
#include "core/PDatabase.h"
#include "core/PEngineModule.h"
#include "core/PFileStream.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

class OlderGoldenFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        // The skinned instance draws through the engine's skinning modifiers.
        ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
        ColladaFixture::SetUp();
    }
};

// A 1.3.0 document of every item kind, loaded as the database loader does and saved in the XML
// database form, equals its golden database file; PIMLOX_UPDATE_GOLDEN=1 writes the golden file.
TEST_F(OlderGoldenFixture, AnOlderDocumentGivesItsGoldenDatabase)
{
    const std::string folder = std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/";
    PDatabase::setUniqueNameCounter(0);
    PDatabase* database = makeDatabase("older-items");
    const std::string path = folder + "older-items.dae";
    PFileStream stream(path.c_str(), nullptr, true);
    ASSERT_TRUE(stream.isOpen());
    database->getLock().lockExclusive();
    ASSERT_EQ(database->loadFromStream(&stream), PE_RESULT_NO_ERROR);
    TestSupport::TempDir saved;
    ASSERT_EQ(database->saveToFile("older.xml", ("file:" + saved.path().string()).c_str(), false),
              PE_RESULT_NO_ERROR);
    database->getLock().unlockExclusive();
    // Who saved it, where and when change from run to run: the stamps before "scale" are blanked.
    std::string written = readFile(saved.file("older.xml"));
    const size_t stamps = written.find("<RUVVDATABASE ");
    const size_t scale = written.find(" scale=", stamps);
    ASSERT_NE(scale, std::string::npos);
    written.replace(stamps, scale - stamps,
                    "<RUVVDATABASE creator=\"\" creationMachine=\"\" creationDate=\"\"");
    if (std::getenv("PIMLOX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(folder + "older-items.xml", std::ios::binary) << written;
    }
    EXPECT_EQ(written, readFile(folder + "older-items.xml"));
}

} // namespace
} // namespace ColladaTest
