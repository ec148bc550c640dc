/*
 * Compares a cloud save round trip through SteamFile with the same round trip in plain stdio. Each
 * benchmark builds its own CloudBenchFolder, which writes the local save and points the game's
 * root and XDG_DATA_HOME at a temporary folder, and checks isReady() before its timed loop. Both
 * of those settings are process-wide, so the destructor puts the earlier values back before the
 * next benchmark runs.
 */
#include "Foundation/RootDirectory.h"
#include "Foundation/SteamFile.h"

#include "core/PRuviv.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A temporary folder that is the game's root and the user data folder, holding a local save of the
// benchmark's size, with the engine running for the local file's read.
class CloudBenchFolder
{
public:
    explicit CloudBenchFolder(size_t size)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pimlox-bench-XXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself, so pattern names a real folder
        // only after this call.
        if (mkdtemp(pattern.data()) == nullptr || Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            return;
        }
        // Set only once the folder exists and the engine runs; a non-empty folder is how the
        // destructor knows there is something to undo.
        folder = pattern;
        previousRoot = getRootDirectory();
        setRootDirectory("file:" + folder);
        // The value is copied because the setenv below may invalidate getenv's pointer. The flag
        // keeps an unset variable apart from one set to an empty string.
        if (const char* dataHome = std::getenv("XDG_DATA_HOME")) {
            previousDataHome = dataHome;
            hadDataHome = true;
        }
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        std::vector<uint8_t> bytes(size);
        // A fixed seed gives the same bytes on every run. The first step yields 2644521496, whose
        // bits 16 to 23 make the first byte 160.
        uint32_t state = 12345;
        for (uint8_t& b : bytes) {
            state = state * 214013 + 2531011;
            b = static_cast<uint8_t>(state >> 16);
        }
        FILE* local = std::fopen((folder + "/local.sav").c_str(), "wb");
        ready = local != nullptr && std::fwrite(bytes.data(), 1, size, local) == size;
        // fclose stands before ready so that an opened file is closed even after a short write.
        // Its result counts too, since buffered bytes may be written only then.
        ready = local != nullptr && std::fclose(local) == 0 && ready;
        std::error_code error;
        // The stdio benchmark needs this folder in advance, as fopen creates no directories.
        std::filesystem::create_directories(folder + "/pimlox/cloud", error);
    }

    ~CloudBenchFolder()
    {
        if (folder.empty()) {
            return;
        }
        setRootDirectory(previousRoot);
        if (hadDataHome) {
            setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        Ruviv::terminate();
        std::error_code error;
        // The error_code overload reports a failed removal without throwing, which would end the
        // program inside a destructor.
        std::filesystem::remove_all(folder, error);
    }

    bool isReady() const { return ready; }
    std::string file(const char* name) const { return folder + "/" + name; }

private:
    std::string folder;
    std::string previousRoot;
    std::string previousDataHome;
    bool hadDataHome = false;
    bool ready = false;
};

// Uploads a local save to the cloud through the stand-in (temporary file and rename) and reads it back
// as a cloud file.
void BM_SteamFileUploadAndReadBack(benchmark::State& state)
{
    size_t size = static_cast<size_t>(state.range(0));
    CloudBenchFolder folder(size);
    if (!folder.isReady()) {
        state.SkipWithError("no temporary folder or engine");
        return;
    }
    for (auto _ : state) {
        if (!SteamFile::upload("local.sav", "bench.sav")) {
            state.SkipWithError("the upload failed");
            return;
        }
        SteamFile cloud("bench.sav", FileMode::Read);
        benchmark::DoNotOptimize(cloud.readInt());
    }
    // Counts the payload once per iteration, although each one both uploads it and opens it again:
    // 65536 bytes for the argument below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_SteamFileUploadAndReadBack)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> readWhole(const std::string& path, size_t size)
{
    std::vector<uint8_t> bytes(size);
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in != nullptr) {
        // Trims the vector to the count fread returned, so a short file gives a short result and a
        // longer one is cut at size.
        bytes.resize(std::fread(bytes.data(), 1, size, in));
        std::fclose(in);
    }
    return bytes;
}

// The peer: the same bytes copied into the cloud folder and read back with plain stdio calls.
void BM_PlainFileCopyAndReadBack(benchmark::State& state)
{
    size_t size = static_cast<size_t>(state.range(0));
    CloudBenchFolder folder(size);
    if (!folder.isReady()) {
        state.SkipWithError("no temporary folder or engine");
        return;
    }
    std::string local = folder.file("local.sav");
    std::string cloud = folder.file("pimlox/cloud/bench.sav");
    for (auto _ : state) {
        std::vector<uint8_t> bytes = readWhole(local, size);
        FILE* out = std::fopen(cloud.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
            std::fclose(out) != 0) {
            state.SkipWithError("the copy failed");
            return;
        }
        // The temporary vector lives until the end of this full statement, so the pointer stays
        // valid while it is used.
        benchmark::DoNotOptimize(readWhole(cloud, size).data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PlainFileCopyAndReadBack)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

} // namespace
