/*
 * Checks how a file name becomes an open stream by trying a list of directories in a fixed order,
 * and how the lists of directories are kept. Most tests use a "mem" scheme whose files are entries
 * of a global set, so a test can place one name in several directories and read back which of them
 * won. The opener also logs each attempt and the fixture counts live streams, which shows needless
 * searching and leaks. The remaining tests use real files in a temporary directory, or call the
 * path helpers directly.
 */
#include "core/PSearchPath.h"

#include "base/PPointerList.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PFileStream.h"
#include "core/PStream.h"
#include "core/PStreamOpener.h"
#include "support/EngineTestClasses.h"
#include "support/StreamFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ruviv::PSearchPath;
using Ruviv::PStream;
using Ruviv::PStreamOpener;
using TestSupport::MemoryStream;

// The files of the "mem" scheme, as (directory URL, file name), and every open asked for.
std::set<std::pair<std::string, std::string>> gFiles;
// Each entry is written as "directory|file name", in the order of the attempts.
std::vector<std::string> gAttempts;
// Overwritten by every open and not reset by SetUp, so it means something only after an open in
// the same test.
bool gLastOpenRead = false;
int gFilterCalls = 0;

// Returns a stream for a missing file as well, just not opened, so the search has to delete it
// before it tries the next directory. The lookup compares both texts exactly: "mem:/db" and
// "mem:/db/" would be different directories.
PStream* openMemory(const char* fileName, const char* directory, bool read)
{
    gAttempts.push_back(std::string(directory) + "|" + fileName);
    gLastOpenRead = read;
    MemoryStream* stream = new MemoryStream({'x'}, SIZE_MAX, 2048, 16, fileName, directory);
    stream->opened = gFiles.count({directory, fileName}) != 0;
    return stream;
}

// Hands back the stream it was given, so the filter leaves the result unchanged and only shows
// whether filters ran.
PStream* countFilter(PStream* stream)
{
    ++gFilterCalls;
    return stream;
}

class PSearchPathTest : public TestSupport::SmallBlockPoolTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so registering openers and adding
        // directories happen inside its lifetime.
        SmallBlockPoolTest::SetUp();
        MemoryStream::liveCount = 0;
        gFiles.clear();
        gAttempts.clear();
        gFilterCalls = 0;
        // The opener is bound to the "mem" scheme; the filter names no scheme.
        ASSERT_EQ(PStream::registerOpener(&opener), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(PStream::registerOpener(&filter), Ruviv::PE_RESULT_NO_ERROR);
    }
    void TearDown() override
    {
        EXPECT_EQ(PStream::unregisterOpener(&filter), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(PStream::unregisterOpener(&opener), Ruviv::PE_RESULT_NO_ERROR);
        // Drops the directories a test added, so the next test starts with empty lists.
        PSearchPath::terminate();
        EXPECT_EQ(MemoryStream::liveCount, 0) << "a stream was leaked";
        SmallBlockPoolTest::TearDown();
    }

    // Both are members of the fixture and are registered by address, so TearDown must unregister
    // them before the fixture is destroyed.
    PStreamOpener opener{"mem", &openMemory};
    PStreamOpener filter{&countFilter};
};

// Copies the texts of one list in order. The list must exist: getSearchPathList returns null for
// an unknown number such as 3, and the result is dereferenced here without a check.
std::vector<std::string> entriesOf(int list)
{
    std::vector<std::string> entries;
    for (Ruviv::PPointerList::Iterator it(*PSearchPath::getSearchPathList(list)); it.isValid(); it.next()) {
        entries.push_back(static_cast<const char*>(it.get()));
    }
    return entries;
}

TEST_F(PSearchPathTest, OpensInTheOrderUrlHighPriorityDatabaseNormal)
{
    // Names that occur twice show which directory is tried first: "both.rdb" is in the
    // high-priority and the database directory, "n.rdb" in the database and a normal one, "n1.rdb"
    // in both normal ones.
    gFiles = {
        {"mem:/url", "u.rdb"},      {"mem:/high", "both.rdb"},  {"mem:/db", "both.rdb"},
        {"mem:/db", "d.rdb"},       {"mem:/db", "n.rdb"},       {"mem:/normal1", "n.rdb"},
        {"mem:/normal1", "n1.rdb"}, {"mem:/normal2", "n1.rdb"}, {"mem:/normal2", "n2.rdb"},
        {"mem:/high/sub", "s.rdb"}, {"mem:/db/sub", "s.rdb"},   {"mem:/db/sub", "ds.rdb"},
        {"mem:sub", "c.rdb"},
    };
    ASSERT_EQ(PSearchPath::addSearchPath("mem:/normal1", false), Ruviv::PE_RESULT_NO_ERROR);
    // Added between two normal directories on purpose: the priority decides, not the order of the
    // calls.
    ASSERT_EQ(PSearchPath::addSearchPath("mem:/high", true), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(PSearchPath::addSearchPath("mem:/normal2", false), Ruviv::PE_RESULT_NO_ERROR);
    // A bare scheme gets no separator when a sub-directory is joined to it, so "sub/c.rdb" is
    // looked for in "mem:sub".
    ASSERT_EQ(PSearchPath::addSearchPath("mem:", false), Ruviv::PE_RESULT_NO_ERROR);
    struct Case
    {
        const char* path;
        const char* database;
        const char* openedIn;
    };
    // With the database directory given, "n.rdb" opens in "mem:/db"; with null that step drops out
    // and "mem:/normal1" wins. A directory part in the name moves to the directory: "sub\ds.rdb"
    // is asked for as "ds.rdb" in "mem:/db/sub", and both kinds of slash work.
    const Case cases[] = {
        {"mem:/url/u.rdb", "mem:/db", "mem:/url"}, {"both.rdb", "mem:/db", "mem:/high"},
        {"d.rdb", "mem:/db", "mem:/db"},           {"n.rdb", "mem:/db", "mem:/db"},
        {"n.rdb", nullptr, "mem:/normal1"},        {"n1.rdb", "mem:/db", "mem:/normal1"},
        {"n2.rdb", "mem:/db", "mem:/normal2"},     {"sub/s.rdb", "mem:/db", "mem:/high/sub"},
        {"sub\\ds.rdb", "mem:/db", "mem:/db/sub"}, {"sub/c.rdb", nullptr, "mem:sub"},
        {"missing.rdb", "mem:/db", nullptr},       {"mem:/nowhere/u.rdb", "mem:/db", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PStream* stream = PSearchPath::openStream(c.path, PSearchPath::kOpenRead, c.database);
        if (c.openedIn == nullptr) {
            EXPECT_EQ(stream, nullptr);
        } else {
            ASSERT_NE(stream, nullptr);
            EXPECT_TRUE(stream->isOpen());
            EXPECT_STREQ(stream->getDirectory(), c.openedIn);
            stream->close();
            delete stream;
        }
        EXPECT_EQ(MemoryStream::liveCount, 0) << "a missed attempt left its stream behind";
    }
}

TEST_F(PSearchPathTest, AUrlOpensDirectlyWithoutSearching)
{
    gFiles = {{"mem:/url", "u.rdb"}};
    ASSERT_EQ(PSearchPath::addSearchPath("mem:/high", true), Ruviv::PE_RESULT_NO_ERROR);
    PStream* stream = PSearchPath::openStream("mem:/url/u.rdb", PSearchPath::kOpenRead, "mem:/db");
    ASSERT_NE(stream, nullptr);
    delete stream;
    // A single attempt is logged although a high-priority and a database directory were available.
    EXPECT_EQ(gAttempts, std::vector<std::string>{"mem:/url|u.rdb"});
}

TEST_F(PSearchPathTest, FlagsChooseReadingAndTheFilters)
{
    gFiles = {{"mem:/d", "f"}};
    struct Case
    {
        uint32_t flags;
        bool read;
        int filterCalls;
    };
    // Without kOpenRead the opener is asked for a stream that is not for reading, and the filter
    // is not run, even though kOpenWithoutFilters is not set.
    const Case cases[] = {
        {PSearchPath::kOpenRead, true, 1},
        {PSearchPath::kOpenRead | PSearchPath::kOpenWithoutFilters, true, 0},
        {0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        gFilterCalls = 0;
        // openStream takes either a directory text or a database as its last argument, so a plain
        // nullptr would be ambiguous and the cast picks the text form.
        PStream* stream = PSearchPath::openStream("mem:/d/f", c.flags, static_cast<const char*>(nullptr));
        ASSERT_NE(stream, nullptr);
        delete stream;
        EXPECT_EQ(gLastOpenRead, c.read);
        EXPECT_EQ(gFilterCalls, c.filterCalls);
    }
    EXPECT_EQ(PSearchPath::openStream(nullptr, PSearchPath::kOpenRead, "mem:/d"), nullptr);
}

TEST_F(PSearchPathTest, AddsAndRemovesSearchDirectories)
{
    ASSERT_EQ(PSearchPath::addSearchPath("mem:/a", false), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(PSearchPath::addSearchPath("mem:/b", false), Ruviv::PE_RESULT_NO_ERROR);
    // The same directory may stand in a list more than once, and in both lists at the same time.
    ASSERT_EQ(PSearchPath::addSearchPath("mem:/a", false), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(PSearchPath::addSearchPath("mem:/a", true), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(entriesOf(PSearchPath::kNormalPriority),
              (std::vector<std::string>{"mem:/a", "mem:/b", "mem:/a"}));
    EXPECT_EQ(entriesOf(PSearchPath::kHighPriority), std::vector<std::string>{"mem:/a"});
    // One removal takes out every matching entry of both lists: "mem:/a" goes twice from the
    // normal list and once from the high-priority one. That is why the second removal finds
    // nothing and fails.
    EXPECT_EQ(PSearchPath::removeSearchPath("mem:/a"), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(entriesOf(PSearchPath::kNormalPriority), std::vector<std::string>{"mem:/b"});
    EXPECT_TRUE(entriesOf(PSearchPath::kHighPriority).empty());
    EXPECT_EQ(PSearchPath::removeSearchPath("mem:/a"), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    // "mem:/b" is still listed, so this failure shows that directory texts are compared with
    // regard to case.
    EXPECT_EQ(PSearchPath::removeSearchPath("mem:/B"), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(PSearchPath::addSearchPath(nullptr, true), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(PSearchPath::removeSearchPath(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(PSearchPath::getSearchPathList(3), nullptr);
}

TEST_F(PSearchPathTest, InternsEachDirectoryTextOnce)
{
    const char* first = PSearchPath::internDirectory("file:/content/models");
    ASSERT_NE(first, nullptr);
    // Equal text at a different address must give the first pointer back, which lets callers
    // compare interned directories by pointer.
    std::string sameText = "file:/content/models";
    EXPECT_EQ(PSearchPath::internDirectory(sameText.c_str()), first);
    // A beginning of an interned text is not a match; the whole text has to be equal.
    const char* other = PSearchPath::internDirectory("file:/content");
    EXPECT_NE(other, first);
    EXPECT_STREQ(other, "file:/content");
    EXPECT_EQ(PSearchPath::internDirectory(nullptr), nullptr);
    // Repeated text and null add no entry, so two remain.
    EXPECT_EQ(entriesOf(PSearchPath::kInternedDirectories),
              (std::vector<std::string>{"file:/content/models", "file:/content"}));
}

TEST_F(PSearchPathTest, FindsFilesThroughFileDirectoriesBesideTheDatabase)
{
    TestSupport::TempDir dir;
    for (const char* name : {"high/Shared.rdb", "db/Shared.rdb", "db/Models/Own.rdb", "normal/Other.rdb"}) {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        // Each file holds the first letter of its own path, "h", "d" or "n", so one byte tells
        // which directory it was opened from.
        std::ofstream(dir.file(name)) << name[0];
    }
    // Comes on top of the fixture's openers, which TearDown does not know about, so the test
    // unregisters it itself at the end.
    ASSERT_EQ(PStream::registerOpener(Ruviv::PFileStream::getFileOpener()), Ruviv::PE_RESULT_NO_ERROR);
    std::string root = "file:" + dir.path().string();
    ASSERT_EQ(PSearchPath::addSearchPath((root + "/normal").c_str(), false), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(PSearchPath::addSearchPath((root + "/high").c_str(), true), Ruviv::PE_RESULT_NO_ERROR);
    std::string database = root + "/db";
    struct Case
    {
        const char* path;
        int first;
    };
    // The names differ in case from the files on disk: "shared.rdb" finds "high/Shared.rdb", and
    // "models\own.rdb" finds "db/Models/Own.rdb". "Shared.rdb" is also beside the database, but
    // the high-priority copy wins.
    const Case cases[] = {
        {"shared.rdb", 'h'},
        {"models\\own.rdb", 'd'},
        {"Other.rdb", 'n'},
        {"Missing.rdb", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PStream* stream = PSearchPath::openStream(c.path, PSearchPath::kOpenRead, database.c_str());
        // -2 stands for no stream at all and differs from every letter written above.
        EXPECT_EQ(stream != nullptr ? stream->getChar() : -2, c.first);
        delete stream;
    }
    EXPECT_EQ(PStream::unregisterOpener(Ruviv::PFileStream::getFileOpener()), Ruviv::PE_RESULT_NO_ERROR);
}

class PSearchPathEngineTest : public EngineTest::EngineFixture
{
protected:
    void write(const char* name, char first)
    {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        std::ofstream(dir.file(name)) << first;
    }
    // Takes over the stream and deletes it, so a call can be wrapped directly around an open. Null
    // is allowed and gives -2.
    static int firstByteOf(PStream* stream)
    {
        int c = stream != nullptr ? stream->getChar() : -2;
        delete stream;
        return c;
    }

    TestSupport::TempDir dir;
};

TEST_F(PSearchPathEngineTest, OpensBesideTheAskingDatabase)
{
    write("db/Near.rdb", 'n');
    std::string directory = "file:" + (dir.path() / "db").string();
    uint32_t id = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("level", directory.c_str(), id), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    ASSERT_NE(database, nullptr);
    // Compares addresses, not text: the database keeps the interned copy of its directory.
    EXPECT_EQ(database->getDirectory(), PSearchPath::internDirectory(directory.c_str()));
    EXPECT_EQ(firstByteOf(PSearchPath::openStream("near.rdb", PSearchPath::kOpenRead, database)), 'n');
    // The cast selects the database form of openStream. With no database and no search directories
    // there is nowhere left to find the file.
    EXPECT_EQ(firstByteOf(PSearchPath::openStream("near.rdb", PSearchPath::kOpenRead,
                                                  static_cast<const Ruviv::PDatabase*>(nullptr))),
              -2);
    EXPECT_EQ(firstByteOf(Ruviv::openFileStreamForReading("near.rdb", database)), 'n');
}

TEST_F(PSearchPathEngineTest, FallsBackToTheCurrentDirectory)
{
    write("here.txt", 'h');
    write("sub/there.txt", 't');
    char previous[4096];
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the results are checked.
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Neither a database nor a search directory is set, so these opens can succeed only through
    // the current directory, also for a name with a sub-directory.
    int here = firstByteOf(Ruviv::openFileStreamForReading("here.txt", nullptr));
    int there = firstByteOf(Ruviv::openFileStreamForReading("sub/there.txt", nullptr));
    int missing = firstByteOf(Ruviv::openFileStreamForReading("missing.txt", nullptr));
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(here, 'h');
    EXPECT_EQ(there, 't');
    EXPECT_EQ(missing, -2);
    EXPECT_EQ(Ruviv::openFileStreamForReading(nullptr, nullptr), nullptr);
}

// Uses no fixture, as the two helpers work on plain text and need neither openers nor search
// directories.
TEST(PSearchPathNames, JoinsDirectoriesAndFindsTheLastSeparator)
{
    struct JoinCase
    {
        const char* directory;
        const char* sub;
        const char* joined;
    };
    // A slash is put between the parts except after a bare scheme such as "file:". A null or empty
    // second part leaves the directory as it is, without a trailing slash, and a backslash inside
    // the second part is kept.
    const JoinCase joins[] = {
        {"file:", "models", "file:models"},          {"file:/content", "models", "file:/content/models"},
        {"http://host", "a\\b", "http://host/a\\b"}, {"file:/content", nullptr, "file:/content"},
        {"file:/content", "", "file:/content"},
    };
    for (const JoinCase& c : joins) {
        SCOPED_TRACE(c.joined);
        // Starts with other text to show that the result replaces it instead of being appended.
        char buffer[64] = "x";
        EXPECT_TRUE(PSearchPath::joinPath(buffer, sizeof(buffer), c.directory, c.sub));
        EXPECT_STREQ(buffer, c.joined);
    }
    // The joined text has 20 characters and needs 21 bytes with its end. On 8 bytes the join fails
    // and leaves an empty string, not a cut-off path.
    char tiny[8] = "x";
    EXPECT_FALSE(PSearchPath::joinPath(tiny, sizeof(tiny), "file:/content", "models"));
    EXPECT_STREQ(tiny, "");

    struct SeparatorCase
    {
        const char* path;
        long index;
    };
    // Whichever kind of slash comes last counts: in "a/b\c" it is the backslash at index 3, in
    // "a\b/c" the slash at index 3. A separator may be the first or the last character.
    const SeparatorCase separators[] = {
        {"a/b\\c", 3}, {"a\\b/c", 3}, {"abc", -1}, {"/", 0}, {"x\\", 1},
    };
    for (const SeparatorCase& c : separators) {
        SCOPED_TRACE(c.path);
        const char* found = PSearchPath::findLastSeparator(c.path);
        // A name without a separator gives null, which the table writes as -1.
        EXPECT_EQ(found == nullptr ? -1 : found - c.path, c.index);
    }
    EXPECT_EQ(PSearchPath::findLastSeparator(nullptr), nullptr);
}

} // namespace
