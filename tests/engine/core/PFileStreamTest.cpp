/*
 * Exercises PFileStream against real files in a temporary folder: building a path from a directory
 * URL and a name, opening, reading, skipping and saving. A save goes to a temporary file in the
 * target's folder that takes the target's place only when close succeeds, so the saving tests
 * compare old contents, new contents and the names in the folder at different moments. The helpers
 * read and write through the standard library, so the stream isn't checked by itself. The last
 * test starts the whole engine to see the file opener registered, and withdrawn again by
 * terminate.
 */
#include "core/PFileStream.h"

#include "base/PMemory.h"
#include "core/PDatabase.h"
#include "core/PRuviv.h"
#include "core/PStreamOpener.h"
#include "support/EngineTestClasses.h"
#include "support/StreamFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ruviv::PFileStream;
using TestSupport::patternBytes;

// Creates missing parent folders, so names such as Models/Level1/Tree.RDB work directly. An
// existing file is truncated, and the destructor of out closes it before the caller opens it
// again.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted to make lists comparable
    // with ==.
    std::sort(names.begin(), names.end());
    return names;
}

class PFileStreamTest : public TestSupport::SmallBlockPoolTest
{
protected:
    std::string url() const { return "file:" + dir.path().string(); }

    TestSupport::TempDir dir;
};

TEST(PFileStreamPath, MapsFileUrlsToPosixPaths)
{
    struct Case
    {
        const char* fileName;
        const char* directory;
        bool built;
        const char* path;
    };
    const Case cases[] = {
        {"a.rdb", "file:/content/models", true, "/content/models/a.rdb"},
        {"a.rdb", "file:///content", true, "/content/a.rdb"},
        {"a.rdb", "file://content", true, "content/a.rdb"},
        {"a.rdb", "file:content", true, "content/a.rdb"},
        {"a.rdb", "file:/odd:name", true, "/odd:name/a.rdb"},
        {"a.rdb", "/plain", true, "/plain/a.rdb"},
        {"sub\\a.rdb", "file:/c", true, "/c/sub\\a.rdb"},
        {"a.rdb", nullptr, true, "a.rdb"},
        {nullptr, "file:/c", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.fileName ? c.fileName : "null") << " in " << (c.directory ? c.directory : "null"));
        // Starts non-empty, so the row with a null name proves that a failure writes an empty
        // string over the buffer.
        char path[64] = "x";
        EXPECT_EQ(PFileStream::buildPath(c.fileName, c.directory, path, sizeof(path)), c.built);
        EXPECT_STREQ(path, c.path);
    }
    char tiny[8];
    // The path /dir/long-name needs 14 characters and a terminator, 15 bytes against 8. The result
    // is emptied rather than cut short.
    EXPECT_FALSE(PFileStream::buildPath("long-name", "file:/dir", tiny, sizeof(tiny)));
    EXPECT_STREQ(tiny, "");
}

TEST_F(PFileStreamTest, ReportsWhyItIsNotOpen)
{
    writeFile(dir.file("present.bin"), patternBytes(10));
    struct Case
    {
        const char* name;
        const char* fileName;
        bool read;
        bool open;
        Ruviv::PResult status;
    };
    const Case cases[] = {
        {"present for reading", "present.bin", true, true, Ruviv::PE_RESULT_NO_ERROR},
        {"missing for reading", "missing.bin", true, false, Ruviv::PE_RESULT_FILE_NOT_FOUND},
        {"a folder for reading", ".", true, false, Ruviv::PE_RESULT_FILE_NOT_FOUND},
        {"new file for writing", "new.bin", false, true, Ruviv::PE_RESULT_NO_ERROR},
        {"in a missing folder", "nowhere/new.bin", false, false, Ruviv::PE_RESULT_FILE_NOT_FOUND},
        {"no file name", nullptr, true, false, Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a file name the constructor opens nothing and leaves an error status; the later
        // open must replace that status whether it succeeds or fails.
        PFileStream stream(nullptr, url().c_str(), c.read);
        EXPECT_EQ(stream.getStatus(), Ruviv::PE_RESULT_ACCESS_DENIED) << "constructed without a name";
        EXPECT_FALSE(stream.isOpen());
        EXPECT_EQ(stream.open(c.fileName, url().c_str(), c.read), c.open);
        EXPECT_EQ(stream.isOpen(), c.open);
        EXPECT_EQ(stream.getStatus(), c.status);
    }
}

TEST_F(PFileStreamTest, OpeningAReadOnlyFileForWritingIsWriteProtected)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "write protection does not bind the superuser";
    }
    writeFile(dir.file("locked.bin"), patternBytes(10));
    chmod(dir.file("locked.bin").c_str(), 0444);
    PFileStream stream("locked.bin", url().c_str(), false);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(stream.getStatus(), Ruviv::PE_RESULT_WRITE_PROTECTED);
    EXPECT_EQ(readFile(dir.file("locked.bin")), patternBytes(10));
}

TEST_F(PFileStreamTest, ReadsAcrossBuffersToTheEndOfTheFile)
{
    writeFile(dir.file("data.bin"), patternBytes(5000));
    PFileStream stream("data.bin", url().c_str(), true);
    ASSERT_TRUE(stream.isOpen());
    // Asks for 1000 bytes more than the file holds: the read returns the 5000 that exist instead
    // of failing.
    std::vector<uint8_t> out(6000);
    EXPECT_EQ(stream.read(out.data(), out.size()), 5000u);
    out.resize(5000);
    EXPECT_EQ(out, patternBytes(5000));
    EXPECT_EQ(stream.getChar(), -1);
    EXPECT_TRUE(stream.close());
    EXPECT_FALSE(stream.isOpen());
}

// Reads mix small values with large arrays at odd addresses, as a loader's do; the large ones go
// straight from the file into the caller's memory.
TEST_F(PFileStreamTest, ReadsLargeAndSmallPiecesAtAnyAddress)
{
    const std::vector<uint8_t> bytes = patternBytes(300007);
    writeFile(dir.file("large.bin"), bytes);
    PFileStream stream("large.bin", url().c_str(), true);
    ASSERT_TRUE(stream.isOpen());
    // The spare byte lets the target start at data() + 1, so the first piece already goes to an
    // unaligned address.
    std::vector<uint8_t> out(bytes.size() + 1);
    size_t done = 0;
    for (size_t i = 0; done < bytes.size(); ++i) {
        // Every third piece is 70001 bytes and the others grow slowly, so the sizes run 5, 6,
        // 70001, 8, 9, 70001 and so on. The minimum caps the last piece: at i = 14 the first
        // 280119 bytes are done and 19888 remain.
        const size_t piece = std::min<size_t>(i % 3 == 2 ? 70001 : 5 + i, bytes.size() - done);
        ASSERT_EQ(stream.read(out.data() + 1 + done, piece), piece) << done;
        done += piece;
    }
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), bytes);
    EXPECT_EQ(stream.getChar(), -1);
}

TEST_F(PFileStreamTest, SkipStopsAtTheEndOfTheFile)
{
    const size_t size = 20000;
    writeFile(dir.file("data.bin"), patternBytes(size));
    struct Case
    {
        size_t skip;
        bool result;
        int next;
    };
    // The byte at offset n of the pattern is n % 251, so the next byte tells where the skip ended:
    // 69 after 16384 and 170 after 19999. Skipping exactly to the end succeeds, one byte more
    // fails, and both leave the stream at the end.
    const Case cases[] = {
        {100, true, 100 % 251}, {16384, true, 16384 % 251}, {size - 1, true, (size - 1) % 251},
        {size, true, -1},       {size + 1, false, -1},      {size * 10, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        PFileStream stream("data.bin", url().c_str(), true);
        EXPECT_EQ(stream.skip(c.skip), c.result);
        EXPECT_EQ(stream.getChar(), c.next);
    }
}

TEST_F(PFileStreamTest, ReadAllOfAnEmptyFileAndOfAClosedStream)
{
    writeFile(dir.file("empty.bin"), {});
    PFileStream empty("empty.bin", url().c_str(), true);
    ASSERT_TRUE(empty.isOpen());
    size_t size = 99;
    // The block ends in a zero byte that is counted in the size, hence size 1 for no data. The
    // caller owns the block and returns it with freeAligned.
    char* all = static_cast<char*>(empty.readAll(&size, true));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(all[0], '\0');
    Ruviv::PMemory::freeAligned(all);

    // A stream that never opened yields the same one-byte string instead of null, so there is a
    // block to free here too.
    PFileStream missing("missing.bin", url().c_str(), true);
    ASSERT_FALSE(missing.isOpen());
    all = static_cast<char*>(missing.readAll(&size, true));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(all[0], '\0');
    Ruviv::PMemory::freeAligned(all);
}

TEST_F(PFileStreamTest, ARewrittenFileEndsAtTheLastByteWritten)
{
    // The old file is longer than the new contents, so leftover bytes after the first 3000 would
    // show up.
    writeFile(dir.file("save.bin"), patternBytes(9000));
    // Creation under the common umask of 022 gives 0644, so finding 0640 later shows that the mode
    // came from the old file.
    chmod(dir.file("save.bin").c_str(), 0640);
    PFileStream stream("save.bin", url().c_str(), false);
    ASSERT_TRUE(stream.isOpen());
    std::vector<uint8_t> bytes(3000, 7);
    EXPECT_TRUE(stream.write(bytes.data(), bytes.size()));
    EXPECT_EQ(readFile(dir.file("save.bin")), patternBytes(9000)) << "the old file stays until the close";
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(readFile(dir.file("save.bin")), bytes);
    struct stat info;
    ASSERT_EQ(stat(dir.file("save.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replacement keeps the file's permissions";
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"save.bin"});
}

TEST_F(PFileStreamTest, AStreamDeletedWithoutCloseKeepsTheOldFile)
{
    writeFile(dir.file("save.bin"), patternBytes(100));
    {
        PFileStream stream("save.bin", url().c_str(), false);
        ASSERT_TRUE(stream.isOpen());
        EXPECT_TRUE(stream.write(patternBytes(5000).data(), 5000));
    }
    // Leaving the block destroyed the stream without a close, which discards the written bytes
    // together with the temporary file.
    EXPECT_EQ(readFile(dir.file("save.bin")), patternBytes(100));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"save.bin"});
}

// Temporary files of the same file left by earlier processes, here under this very process id
// (as after the id was reused) and under an id no process has, do not stop the save and are
// removed by it; one that a live stream holds, and files of other names, stay.
TEST_F(PFileStreamTest, ASaveRemovesTheTemporariesOfItsFileThatNoLiveStreamHolds)
{
    writeFile(dir.file("save.bin"), patternBytes(100));
    const std::string self = std::to_string(getpid());
    std::vector<std::string> leftOver;
    for (int counter = 0; counter < 40; ++counter) {
        leftOver.push_back("save.bin." + self + ".00000000." + std::to_string(counter) + ".tmp");
    }
    leftOver.push_back("save.bin.2147483646.0badf00d.0.tmp");
    for (const std::string& name : leftOver) {
        writeFile(dir.file(name), patternBytes(10));
    }
    // These must survive: the first belongs to another file, and the second lacks the fields
    // between save.bin and .tmp.
    const std::vector<std::string> kept = {"other.bin." + self + ".00000000.0.tmp", "save.bin.tmp"};
    for (const std::string& name : kept) {
        writeFile(dir.file(name), patternBytes(10));
    }
    PFileStream holder("save.bin", url().c_str(), false);
    ASSERT_TRUE(holder.isOpen());
    // Taken while the holder is open, so the list includes its temporary file, whose exact name
    // the test can't know beforehand.
    std::vector<std::string> before = namesIn(dir.path());

    PFileStream stream("save.bin", url().c_str(), false);
    ASSERT_TRUE(stream.isOpen());
    EXPECT_TRUE(stream.write(patternBytes(3000).data(), 3000));
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(readFile(dir.file("save.bin")), patternBytes(3000));
    // Left: the file, the other names and the holder's temporary file.
    std::vector<std::string> expected = kept;
    expected.push_back("save.bin");
    // Picks out the holder's temporary file: a name that begins with save.bin and this process id
    // but wasn't planted above. Planted names that were still present in the list are passed over.
    for (const std::string& name : before) {
        if (name.rfind("save.bin." + self + ".", 0) == 0 &&
            std::find(leftOver.begin(), leftOver.end(), name) == leftOver.end()) {
            expected.push_back(name);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
}

TEST_F(PFileStreamTest, AFailedWriteKeepsTheOldFile)
{
    writeFile(dir.file("save.bin"), patternBytes(100));
    // The file-size limit makes the operating system refuse bytes past 4096.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again without privileges.
    rlimit limit = old;
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    PFileStream stream("save.bin", url().c_str(), false);
    ASSERT_TRUE(stream.isOpen());
    std::vector<uint8_t> bytes = patternBytes(200000);
    EXPECT_FALSE(stream.write(bytes.data(), bytes.size()));
    EXPECT_FALSE(stream.close());
    // The limit applies to the whole process and would hit later tests, so it goes back before the
    // files are examined.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(readFile(dir.file("save.bin")), patternBytes(100));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"save.bin"});
}

// A save that simply renamed its temporary file onto link.bin would replace the link by a regular
// file. The new bytes must land in real.bin, where the link points.
TEST_F(PFileStreamTest, WritingThroughASymbolicLinkKeepsTheLink)
{
    writeFile(dir.file("real.bin"), patternBytes(10));
    std::filesystem::create_symlink(dir.file("real.bin"), dir.file("link.bin"));
    PFileStream stream("link.bin", url().c_str(), false);
    ASSERT_TRUE(stream.isOpen());
    EXPECT_TRUE(stream.write("new", 3));
    EXPECT_TRUE(stream.close());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.bin")));
    EXPECT_EQ(readFile(dir.file("real.bin")), std::vector<uint8_t>({'n', 'e', 'w'}));
}

TEST_F(PFileStreamTest, FindsContentWrittenInOtherCaseAndWithBackslashes)
{
    writeFile(dir.file("Models/Level1/Tree.RDB"), {'t'});
    writeFile(dir.file("Models/Level1/Rock.rdb"), {'r'});
    // Two files whose names differ only in case. The request dup/a.txt matches neither exactly and
    // is expected to get A.txt, which comes first in byte order.
    writeFile(dir.file("dup/A.txt"), {'1'});
    writeFile(dir.file("dup/a.TXT"), {'2'});
    struct Case
    {
        const char* fileName;
        int first;
    };
    // The value -2 stands for a stream that didn't open, since getChar already uses -1 for the
    // end. The last row uses a file as if it were a folder and must fail as well.
    const Case cases[] = {
        {"Models/Level1/Tree.RDB", 't'},   {"models/level1/tree.rdb", 't'},
        {"Models\\Level1\\Rock.rdb", 'r'}, {"MODELS\\level1\\ROCK.RDB", 'r'},
        {"models//level1/rock.rdb", 'r'},  {"dup/a.txt", '1'},
        {"models/level2/rock.rdb", -2},    {"models/level1/rock.rdb/x", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        PFileStream stream(c.fileName, url().c_str(), true);
        EXPECT_EQ(stream.isOpen() ? stream.getChar() : -2, c.first);
    }
    // A write finds the folder the same way and replaces the file of the other spelling.
    PFileStream writer("models\\LEVEL1\\tree.rdb", url().c_str(), false);
    ASSERT_TRUE(writer.isOpen());
    EXPECT_TRUE(writer.write("T", 1));
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(readFile(dir.file("Models/Level1/Tree.RDB")), std::vector<uint8_t>({'T'}));
    // Still two names: the save reused the spelling on disk and created no tree.rdb beside
    // Tree.RDB.
    EXPECT_EQ(namesIn(dir.path() / "Models" / "Level1"), (std::vector<std::string>{"Rock.rdb", "Tree.RDB"}));
}

TEST_F(PFileStreamTest, TheFileOpenerMakesFileStreams)
{
    writeFile(dir.file("a.txt"), {'x'});
    // A registered opener stays in the list beyond this test, so it is taken out again at the end,
    // after the stream is gone.
    ASSERT_EQ(Ruviv::PStream::registerOpener(PFileStream::getFileOpener()), Ruviv::PE_RESULT_NO_ERROR);
    std::unique_ptr<Ruviv::PStream> stream(Ruviv::PStream::openWithFilters("a.txt", url().c_str(), true));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->getChar(), 'x');
    EXPECT_TRUE(stream->close());
    stream.reset();
    ASSERT_EQ(Ruviv::PStream::unregisterOpener(PFileStream::getFileOpener()), Ruviv::PE_RESULT_NO_ERROR);
}

TEST_F(PFileStreamTest, SizesItsBufferForTheFileSystem)
{
    uint32_t hint = PFileStream::getBufferSizeHint("anything", url().c_str());
    EXPECT_GE(hint, 2048u);
    EXPECT_LE(hint, 65536u);
    // The expression clears the lowest set bit, so zero means a power of two: 4096 & 4095 is 0,
    // while 6144 & 6143 is 4096.
    EXPECT_EQ(hint & (hint - 1), 0u);
    PFileStream stream(nullptr, url().c_str(), true);
    EXPECT_EQ(stream.getAlignment(), std::min<uint32_t>(stream.getBufferSize(), 4096));
    // Files are read in large pieces whatever the file system's block; writes keep its size.
    EXPECT_EQ(stream.getBufferSize(), PFileStream::kReadBufferSize);
    PFileStream writer(nullptr, url().c_str(), false);
    EXPECT_EQ(writer.getBufferSize(), PFileStream::getBufferSizeHint(nullptr, url().c_str()));
    EXPECT_TRUE(stream.takesAnyTransfer());
}

class PFileStreamEngineTest : public EngineTest::EngineFixture
{
};

TEST_F(PFileStreamEngineTest, EngineInitialiseRegistersTheFileOpenerAndTheStreamClasses)
{
    bool listed = false;
    for (Ruviv::PStreamOpener* entry = Ruviv::PStreamOpener::getFirst(); entry != nullptr;
         entry = entry->getNext()) {
        listed = listed || entry == PFileStream::getFileOpener();
    }
    EXPECT_TRUE(listed);
    PFileStream stream(nullptr, nullptr, true);
    EXPECT_TRUE(stream.isA(&Ruviv::PStream::classDescriptor));
    EXPECT_TRUE(stream.isA(&PFileStream::classDescriptor));
    EXPECT_FALSE(stream.isA(&Ruviv::PDatabase::classDescriptor));
    // Called in the test body so that the opener list can be examined after the shutdown.
    Ruviv::terminate();
    EXPECT_EQ(Ruviv::PStreamOpener::getFirst(), nullptr) << "terminate takes the file opener out again";
}

} // namespace
