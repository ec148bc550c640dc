#include "support/DatabaseFileTestSupport.h"
#include "support/TempDir.h"

#include "core/PBinaryObject.h"
#include "core/PDatabase.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace {

using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;

using PDatabaseSaveKillTest = ParserTest::ParserFixture;

constexpr int kRounds = 20;
// A busy machine may let every kill of the first rounds miss the save: rounds go on until one lands.
constexpr int kMaxRounds = 400;
// Beside the generated objects each version holds this many binary objects of kBlobSize bytes, so
// a save takes long enough to be killed in the middle.
constexpr int kBlobs = 32;
constexpr uint32_t kBlobSize = 256 * 1024;

// A database of every class and of many bytes, different for each seed.
void fill(PDatabase* database, PDatabase* other, uint32_t seed)
{
    DatabaseFileTest::generate(database, other, seed, 20);
    for (int i = 0; i < kBlobs; ++i) {
        Ruviv::PBinaryObject* blob = nullptr;
        ASSERT_EQ(database->createObject(("payload" + std::to_string(i)).c_str(), blob), PE_RESULT_NO_ERROR);
        ASSERT_EQ(blob->setData(kBlobSize, nullptr, false), PE_RESULT_NO_ERROR);
        for (uint32_t b = 0; b < kBlobSize; ++b) {
            blob->getData()[b] = static_cast<uint8_t>(b * seed + static_cast<uint32_t>(i));
        }
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary files saves of `name` left in the folder.
int countTemporaries(const std::filesystem::path& folder, const std::string& name)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > name.size() + 4 && file.compare(0, name.size() + 1, name + ".") == 0 &&
            file.compare(file.size() - 4, 4, ".tmp") == 0) {
            ++count;
        }
    }
    return count;
}

// Starts a child process that saves `database` as `target` and returns once the child's save has
// begun, so what follows is timed against the save and not against the child coming up; -1 when no
// child could be started.
pid_t startSaveInChild(PDatabase* database, const std::string& target, const std::string& directory)
{
    int started[2];
    if (pipe(started) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(started[0]);
        const char mark = 1;
        const bool told = write(started[1], &mark, 1) == 1;
        _exit(told && database->saveToFile(target.c_str(), directory.c_str(), true) == PE_RESULT_NO_ERROR
                  ? 0
                  : 1);
    }
    close(started[1]);
    char mark = 0;
    const bool began = child > 0 && read(started[0], &mark, 1) == 1;
    close(started[0]);
    return began ? child : -1;
}

// A child process saves a large database over the file and is killed at a random moment of the
// save, again and again: the file is always the whole old or the whole new one, each save clears
// what the killed one before it left behind, and the next save leaves no temporary file at all.
TEST_F(PDatabaseSaveKillTest, AKilledSaveLeavesTheOldOrTheNewFileAndTheNextSaveNoTemporary)
{
    TestSupport::TempDir folder;
    const std::string directory = "file:" + folder.path().string();
    PDatabase* versions[2] = {makeDatabase("old"), makeDatabase("new")};
    PDatabase* others[2] = {makeDatabase("oldOther"), makeDatabase("newOther")};
    for (int v = 0; v < 2; ++v) {
        fill(versions[v], others[v], 31 + static_cast<uint32_t>(v));
        others[v]->setLoaded();
    }

    // The bytes of each version.
    std::string bytes[2];
    for (int v = 0; v < 2; ++v) {
        const std::string name = "version" + std::to_string(v) + ".ruvv";
        ASSERT_EQ(versions[v]->saveToFile(name.c_str(), directory.c_str(), true), PE_RESULT_NO_ERROR);
        bytes[v] = readFile(folder.file(name));
    }
    ASSERT_NE(bytes[0], bytes[1]);
    ASSERT_GT(bytes[0].size(), uint64_t{kBlobs} * kBlobSize);

    // How long a save takes in a child that is left to finish (the longer of two): a child's save
    // runs in memory the parent has already touched, so it is faster than the parent's first saves.
    const std::string target = "target.ruvv";
    std::chrono::steady_clock::duration saveTime{};
    for (int v = 0; v < 2; ++v) {
        const pid_t child = startSaveInChild(versions[0], target, directory);
        ASSERT_GT(child, 0);
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        saveTime = std::max(saveTime, std::chrono::steady_clock::now() - started);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_EQ(readFile(folder.file(target)), bytes[0]);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", a save takes "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count()
                                    << " ms");
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 3 / 2).count());
    int current = 0;
    int interrupted = 0;
    for (int round = 0; round < kMaxRounds && (round < kRounds || interrupted == 0); ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int next = 1 - current;
        const pid_t child = startSaveInChild(versions[next], target, directory);
        ASSERT_GT(child, 0);
        const int64_t delay = moment(random);
        SCOPED_TRACE(testing::Message() << "killed after " << delay << " us");
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A save the kill came too late for must have succeeded.
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        const std::string content = readFile(folder.file(target));
        ASSERT_TRUE(content == bytes[0] || content == bytes[1]) << content.size() << " bytes";
        current = content == bytes[0] ? 0 : 1;
        const int left = countTemporaries(folder.path(), target);
        EXPECT_LE(left, 1);
        interrupted += left;
    }
    EXPECT_GT(interrupted, 0) << "no kill landed during a save";

    ASSERT_EQ(versions[0]->saveToFile(target.c_str(), directory.c_str(), true), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(readFile(folder.file(target)) == bytes[0]);
    EXPECT_EQ(countTemporaries(folder.path(), target), 0);
}

} // namespace
