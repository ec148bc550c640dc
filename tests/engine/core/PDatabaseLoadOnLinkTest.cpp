/*
 * Checks that a database which is not in memory is loaded from its file when something names it: a
 * registry search, a link requested for a node, or a queued load request. These three tests take
 * the same path: a helper writes a small database to a temporary folder and drops it from the
 * registry, then a database created with that folder as its directory asks for it by name. The
 * other two tests hand a stream straight to the registry and check the refusals, for a name
 * already taken and for bytes that are no database.
 */
#include "support/LinkTestClasses.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDatabaseRequest.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "support/MemoryStream.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace LinkTest {
namespace {

using Ruviv::PDatabase;
using Ruviv::PDatabaseRegistry;
using Ruviv::PE_RESULT_FILE_NOT_FOUND;
using Ruviv::PE_RESULT_NAME_ALREADY_EXISTS;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PE_RESULT_NOT_FOUND;

class PDatabaseLoadOnLinkTest : public LinkFixture
{
protected:
    // Saves a database "shared.ruvv" holding the texture "tex" into the test folder, then removes it
    // again, so only its file is left; returns the folder as a directory URL.
    std::string saveSharedDatabase()
    {
        const std::string directory = "file:" + dir.path().string();
        PDatabase* shared = makeDatabase("shared.ruvv");
        make<LinkTexture>(shared, "tex");
        // EXPECT and not ASSERT: a failing gtest ASSERT returns without a value, which a function
        // returning a string cannot do.
        EXPECT_EQ(shared->saveToFile("shared.ruvv", directory.c_str(), true), PE_RESULT_NO_ERROR);
        EXPECT_EQ(PDatabaseRegistry::removeDatabase(shared->getId()), PE_RESULT_NO_ERROR);
        return directory;
    }

    TestSupport::TempDir dir;
};

TEST_F(PDatabaseLoadOnLinkTest, FindDatabaseLoadsAMissingOneBesideTheAskingDatabase)
{
    const std::string directory = saveSharedDatabase();
    uint32_t ownerId = 0;
    // The folder is given only here, as the owner's directory, so the searches below can find the
    // file only through the asking database.
    ASSERT_EQ(PDatabase::createDatabase("owner", directory.c_str(), ownerId), PE_RESULT_NO_ERROR);
    PDatabase* owner = PDatabaseRegistry::getDatabase(ownerId);

    uint32_t id = 0;
    // The last argument says whether a file may be loaded: with false the result is NOT_FOUND
    // although the file exists, with true a missing file gives FILE_NOT_FOUND. Both must run
    // before the successful load, after which the first search would find the database in memory.
    EXPECT_EQ(PDatabaseRegistry::findDatabase(id, "shared.ruvv#tex", owner, false), PE_RESULT_NOT_FOUND);
    EXPECT_EQ(PDatabaseRegistry::findDatabase(id, "missing.ruvv#tex", owner, true), PE_RESULT_FILE_NOT_FOUND);
    EXPECT_EQ(id, 0u);

    ASSERT_EQ(PDatabaseRegistry::findDatabase(id, "shared.ruvv#tex", owner, true), PE_RESULT_NO_ERROR);
    PDatabase* loaded = PDatabaseRegistry::getDatabase(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->getName(), "shared.ruvv");
    EXPECT_TRUE(loaded->isLoaded());
    EXPECT_NE(loaded->findObject("tex"), nullptr);

    // Found now, not loaded twice.
    const uint32_t count = PDatabaseRegistry::getCount();
    uint32_t again = 0;
    EXPECT_EQ(PDatabaseRegistry::findDatabase(again, "shared.ruvv", owner, true), PE_RESULT_NO_ERROR);
    EXPECT_EQ(again, id);
    EXPECT_EQ(PDatabaseRegistry::getCount(), count);
}

TEST_F(PDatabaseLoadOnLinkTest, ALinkToAnUnloadedDatabaseLoadsItAndResolves)
{
    const std::string directory = saveSharedDatabase();
    uint32_t ownerId = 0;
    ASSERT_EQ(PDatabase::createDatabase("owner", directory.c_str(), ownerId), PE_RESULT_NO_ERROR);
    PDatabase* ownerDatabase = PDatabaseRegistry::getDatabase(ownerId);
    LinkNode* node = make<LinkNode>(ownerDatabase, "node");
    // The request must succeed although its database is not registered yet; the pointer is checked
    // only once resolveAll() has run.
    ASSERT_EQ(Ruviv::requestLink(node, "shared.ruvv#tex", node->texture), PE_RESULT_NO_ERROR);
    resolveAll();
    ASSERT_NE(node->texture, nullptr);
    EXPECT_STREQ(node->texture->getName(), "tex");
    EXPECT_STREQ(node->texture->getDatabase()->getName(), "shared.ruvv");
    EXPECT_EQ(pendingCount(ownerDatabase), 0u);
}

TEST_F(PDatabaseLoadOnLinkTest, AQueuedLoadRequestLoadsTheFile)
{
    const std::string directory = saveSharedDatabase();
    uint32_t ownerId = 0;
    ASSERT_EQ(PDatabase::createDatabase("owner", directory.c_str(), ownerId), PE_RESULT_NO_ERROR);
    Ruviv::PDatabaseRequest* request = nullptr;
    ASSERT_EQ(Ruviv::PLinkResolver::requestDatabaseLoad(request, "shared.ruvv",
                                                        PDatabaseRegistry::getDatabase(ownerId), 1),
              PE_RESULT_NO_ERROR);
    resolveAll();
    // The load's own result and the new database's id are read from the request, so it is released
    // only after both have been used.
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->getResult(), PE_RESULT_NO_ERROR);
    PDatabase* loaded = PDatabaseRegistry::getDatabase(request->getDatabaseId());
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->findObject("tex"), nullptr);
    EXPECT_EQ(request->release(), PE_RESULT_NO_ERROR);
}

TEST_F(PDatabaseLoadOnLinkTest, LoadingFromAStreamRefusesATakenName)
{
    const std::string directory = saveSharedDatabase();
    // The file is on disk and a database of the same name is registered, so the stream opens and
    // only the name is left as a reason to refuse.
    makeDatabase("shared.ruvv");
    uint32_t id = 0;
    PDatabase* taken = PDatabaseRegistry::findDatabaseByName("shared.ruvv");
    ASSERT_NE(taken, nullptr);
    Ruviv::PStream* stream =
        Ruviv::PSearchPath::openStream("shared.ruvv", Ruviv::PSearchPath::kOpenRead, directory.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(PDatabaseRegistry::loadDatabaseFromStream(id, stream), PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(id, 0u);
    (void)stream->close();
    // The refused load leaves the stream with the caller, who closes and deletes it.
    delete stream;
}

// A failed load reports why it failed, not a fixed code.
TEST_F(PDatabaseLoadOnLinkTest, LoadingFromAStreamPassesTheLoadsOwnFailureUp)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        Ruviv::PResult result;
    };
    // Two inputs with different result codes: a single fixed failure code could not satisfy both.
    const Case cases[] = {
        {"fewer bytes than tell the form", {'R', 'U', 'V'}, Ruviv::PE_RESULT_ACCESS_DENIED},
        {"an XML text of another kind",
         {'<', '?', 'x', 'm', 'l', ' ', '?', '>', '<', 'a', '/', '>'},
         Ruviv::PE_RESULT_CORRUPT_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::MemoryStream stream(c.bytes, SIZE_MAX, 2048, 16, "broken.ruvv", "memory:");
        TestSupport::PrintCapture capture;
        // Starts at 7 so that the 0 checked below shows that the failed load cleared it.
        uint32_t id = 7;
        EXPECT_EQ(PDatabaseRegistry::loadDatabaseFromStream(id, &stream), c.result);
        EXPECT_EQ(id, 0u);
        // A failed load must not leave a half-made database registered under the stream's name.
        EXPECT_EQ(PDatabaseRegistry::findDatabaseByName("broken.ruvv"), nullptr);
    }
}

} // namespace
} // namespace LinkTest
