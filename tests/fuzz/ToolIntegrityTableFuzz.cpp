#include "integritytable/IntegrityTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// A staged root of the process's own whose one guarded file each input replaces.
const std::filesystem::path& rootPath()
{
    static const std::filesystem::path path = [] {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("pimlox-fuzz-integrity-" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "constants");
        static const auto* folder = new std::filesystem::path(root);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(*folder, error);
        });
        return root;
    }();
    return path;
}

} // namespace

// One input as a guarded file of a staged root: the table holds it once with the SHA-1 of its bytes,
// and the source written for it names its path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(rootPath() / "constants" / "fuzz.txt", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<IntegrityTable::Row> rows;
    std::string error;
    if (!IntegrityTable::collectRows(rootPath().string(), rows, error) || rows.size() != 1 ||
        rows[0].path != "constants/fuzz.txt") {
        std::abort();
    }
    Sha1::Digest expected{};
    Sha1::digest(data, size, expected);
    if (rows[0].digest != expected ||
        IntegrityTable::writeSource(rows).find("constants/fuzz.txt") == std::string::npos) {
        std::abort();
    }
    return 0;
}
