/*
 * Times leaderboard page requests that complete through Steam callbacks, with plain reads of the
 * underlying files as the yardstick. Both benchmarks share one BoardFolder, which writes the files
 * and redirects XDG_DATA_HOME. The manager's requests finish only as the benchmark's own loop runs
 * the callbacks, and Receiver notes how many entries arrived.
 */
#include "Leaderboards/LeaderboardManagerPC.h"

#include "steam/SteamUserStats.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A page of 15 entries with their attachments, from the request to the delivery through the local
// stats files, against reading the same 16 files (the board and 15 attachments) with plain file calls.

namespace {

constexpr int kEntries = 15;

class Receiver : public LeaderboardCallback
{
public:
    void onLeaderboardEntries(std::vector<LeaderboardEntryData> entries) override { delivered = entries.size(); }
    // Overwritten by each delivery, not summed, so after the loop it tells the size of the last
    // page.
    size_t delivered = 0;
};

// A user data folder holding the board "main" of 15 players, each with a 100-level attachment.
struct BoardFolder
{
    BoardFolder()
    {
        char pattern[] = "/tmp/pimlox-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        std::filesystem::path stats = root / "pimlox" / "stats";
        std::filesystem::create_directories(stats / "ugc");
        LeaderboardEntryData record;
        record.levelUnlocked.assign(100, true);
        record.levelBest.assign(100, 9);
        record.levelLast.assign(100, 12);
        // Serialised once: the 15 attachments hold identical bytes and differ only in file name.
        std::vector<uint8_t> bytes = LeaderboardManagerPC::SteamCallbacks::serializeEntry(record);
        std::ofstream board(stats / "board_main", std::ios::binary);
        for (int i = 1; i <= kEntries; ++i) {
            // The last column names the attachment's file under ugc. The first row is 1, 99,
            // "Player 1", 1001 and the last is 15, 85, "Player 15", 1015.
            board << i << "\t" << 100 - i << "\tPlayer " << i << "\t" << 1000 + i << "\n";
            files.push_back(stats / "ugc" / std::to_string(1000 + i));
            // The temporary stream closes at the end of the statement, which flushes the
            // attachment to disk. The board's own stream does so when the constructor ends.
            std::ofstream(files.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        files.push_back(stats / "board_main");
    }
    ~BoardFolder() { std::filesystem::remove_all(root); }

    std::filesystem::path root;
    std::vector<std::filesystem::path> files;
};

BoardFolder& folder()
{
    // Built on the first call and kept until the program exits, when its destructor removes the
    // files.
    static BoardFolder instance;
    return instance;
}

void BM_PageWithAttachments(benchmark::State& state)
{
    // Called before the manager is constructed so that XDG_DATA_HOME and the board files are
    // already in place.
    folder();
    LeaderboardManagerPC manager;
    // Callbacks already waiting at this point are run outside the timed loop.
    SteamAPI_RunCallbacks();
    Receiver receiver;
    for (auto _ : state) {
        manager.requestEntries(&receiver, 1, LeaderboardManager::kGlobal);
        // Callbacks run on this thread, so the loop has to keep pumping them until the request is
        // finished.
        while (manager.isBusy()) {
            SteamAPI_RunCallbacks();
        }
        benchmark::DoNotOptimize(receiver.delivered);
    }
    if (receiver.delivered != kEntries) {
        state.SkipWithError("the page was not delivered whole");
    }
}
BENCHMARK(BM_PageWithAttachments);

// The peer: the same 16 files read whole with stdio.
void BM_ReadTheSameFiles(benchmark::State& state)
{
    const std::vector<std::filesystem::path>& files = folder().files;
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::filesystem::path& file : files) {
            if (FILE* in = std::fopen(file.c_str(), "rb")) {
                // One fread per file, so up to 65536 bytes of each are read; a file that cannot be
                // opened adds nothing to the total.
                total += std::fread(buffer.data(), 1, buffer.size(), in);
                std::fclose(in);
            }
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadTheSameFiles);

} // namespace
