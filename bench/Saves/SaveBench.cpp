/*
 * Times saving and loading of player progress against the bare file operations that such work
 * needs at the least. A fixture builds a throwaway game root in the temporary directory, points
 * the root directory and the user data folder at it, and fills in two players' progress. The save
 * benchmarks write four files an iteration, a local and a cloud copy for two players. The load
 * benchmarks first save once, so that there is a file to read. Every benchmark makes its own
 * fixture, which starts and stops the engine.
 */
#include "Foundation/PlayerProfile.h"
#include "Foundation/RootDirectory.h"
#include "Saves/LevelList.h"
#include "Saves/PlayerProgress.h"

#include "core/PRuviv.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kLevels = 40;

// A game root with a catalogue of 30 normal and 10 secret levels that is also the user data folder,
// and the progress of two players who completed most of it, with the engine running.
class SaveBenchFolder
{
public:
    SaveBenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pimlox-bench-saves-XXXXXX").string();
        // mkdtemp replaces the six X's inside the string itself, so pattern holds the real folder
        // name afterwards. A failure aborts, since no benchmark can run without the folder and the
        // engine.
        if (mkdtemp(pattern.data()) == nullptr || Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
        folder = pattern;
        previousRoot = getRootDirectory();
        setRootDirectory("file:" + folder);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        std::filesystem::create_directories(folder + "/content/levels");
        std::filesystem::create_directories(folder + "/pimlox/cloud");
        std::ofstream list(folder + "/content/levels/bench_list.txt");
        list << "Normal:\n";
        for (int i = 0; i < kLevels; ++i) {
            // The heading goes in ahead of level_30, so level_0 to level_29 are normal and
            // level_30 to level_39 secret.
            list << (i == 30 ? "Secret:\n" : "") << "level_" << i << ".txt\n";
        }
        // Closing flushes the text to disk before LevelList reads it.
        list.close();
        levels = std::make_unique<LevelList>("bench_list");
        for (PlayerProfile* profile : {&pim, &lox}) {
            auto progress = PlayerProgress::createDefault(profile, *levels);
            // Levels are numbered from 1 here, and the values differ from level to level: the last
            // call is completeLevel(25, 25, 28).
            for (int32_t number = 1; number <= 25; ++number) {
                progress->completeLevel(number, number, number + 3);
            }
            players.push_back(std::move(progress));
        }
    }

    ~SaveBenchFolder()
    {
        // The progress objects go before the engine is terminated and before the level list and
        // profiles they were created from.
        players.clear();
        setRootDirectory(previousRoot);
        Ruviv::terminate();
        std::error_code error;
        // The overload with an error code reports failure without throwing, which matters in a
        // destructor.
        std::filesystem::remove_all(folder, error);
    }

    // A file that cannot be opened gives an empty vector, not an error.
    std::vector<uint8_t> bytesOf(const std::string& path) const
    {
        std::ifstream in(folder + "/" + path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string folder;
    std::string previousRoot;
    PlayerProfile pim{PlayerProfileType::LocalPlayer, L"Pim", L"Pim"};
    PlayerProfile lox{PlayerProfileType::LocalPlayer, L"Lox", L"Lox"};
    std::unique_ptr<LevelList> levels;
    std::vector<std::unique_ptr<PlayerProgress>> players;
};

// Both players' saves, each written to the user data folder and copied into the cloud folder.
void BM_SaveTwoPlayers(benchmark::State& state)
{
    SaveBenchFolder bench;
    for (auto _ : state) {
        for (const auto& player : bench.players) {
            benchmark::DoNotOptimize(player->save());
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SaveTwoPlayers)->Unit(benchmark::kMicrosecond);

// The least a durable replacement of a file costs: open a temporary file, write, fdatasync, rename,
// sync the folder.
bool replaceDurably(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The temporary file lies in the target's own folder because rename cannot cross file systems
    // and replaces the old file in one step.
    std::string temporary = folder + "/" + name + ".bench.tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A short write counts as a failure, and the data is synced before the rename so that the new
    // name never points at unwritten contents.
    bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              ::fdatasync(fd) == 0;
    // ok stands last so that an opened descriptor is closed even if the write failed. The folder's
    // descriptor is treated the same way below.
    ok = fd >= 0 && ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), (folder + "/" + name).c_str()) == 0;
    int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = directory >= 0 && ::fsync(directory) == 0 && ok;
    return directory >= 0 && ::close(directory) == 0 && ok;
}

// The peer: the same bytes written the same way into the same two folders.
void BM_SaveTwoPlayersPeerRawReplace(benchmark::State& state)
{
    SaveBenchFolder bench;
    // One real save supplies the bytes, so the peer writes files of the same size and contents as
    // the game does.
    for (const auto& player : bench.players) {
        player->save();
    }
    std::vector<std::vector<uint8_t>> local = {bench.bytesOf("pimlox/Pim.sav"),
                                               bench.bytesOf("pimlox/Lox.sav")};
    std::vector<std::vector<uint8_t>> cloud = {bench.bytesOf("pimlox/cloud/Pim.sav"),
                                               bench.bytesOf("pimlox/cloud/Lox.sav")};
    const char* names[] = {"Pim.sav", "Lox.sav"};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            benchmark::DoNotOptimize(replaceDurably(bench.folder + "/pimlox", names[i], local[i]));
            benchmark::DoNotOptimize(replaceDurably(bench.folder + "/pimlox/cloud", names[i], cloud[i]));
        }
    }
    // An item is one player, so the two files replaced for a player count as one.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SaveTwoPlayersPeerRawReplace)->Unit(benchmark::kMicrosecond);

// One player's progress of 40 levels loaded from the cloud copy.
void BM_LoadFortyLevels(benchmark::State& state)
{
    SaveBenchFolder bench;
    bench.players[0]->save();
    for (auto _ : state) {
        auto loaded = PlayerProgress::load(&bench.pim, *bench.levels);
        benchmark::DoNotOptimize(loaded.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadFortyLevels)->Unit(benchmark::kMicrosecond);

// The peer: reading the cloud copy's bytes (open, read, close).
void BM_LoadFortyLevelsPeerReadBytes(benchmark::State& state)
{
    SaveBenchFolder bench;
    bench.players[0]->save();
    std::string path = bench.folder + "/pimlox/cloud/Pim.sav";
    // Allocated once outside the loop. The single read below takes at most these 65536 bytes.
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A failed open gives -1 and skips the close.
        ssize_t count = fd >= 0 ? ::read(fd, buffer.data(), buffer.size()) : -1;
        benchmark::DoNotOptimize(count);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadFortyLevelsPeerReadBytes)->Unit(benchmark::kMicrosecond);

} // namespace
