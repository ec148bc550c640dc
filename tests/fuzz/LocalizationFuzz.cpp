#include "Foundation/Localization.h"

#include "Foundation/RootDirectory.h"

#include "base/PPrint.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Diagnostics of damaged tables are expected; they are not printed.
class Quiet : public Ruviv::PPrintfCallback
{
public:
    void print(const char*) override {}
};

// A game root of the process's own whose table of the language "zz" each input replaces; its
// English table holds one entry, so the fall-back is read too.
const std::filesystem::path& tablePath()
{
    static const std::filesystem::path path = [] {
        static Quiet quiet;
        Ruviv::setPrintCallback(&quiet);
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("pimlox-fuzz-localisation-" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "localization");
        std::ofstream(root / "localization" / "enLocalization.txt", std::ios::binary) << "MENU_PLAY = Play\r\n";
        setRootDirectory("file:" + root.string());
        static const auto* folder = new std::filesystem::path(root);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(*folder, error);
        });
        return root / "localization" / "zzLocalization.txt";
    }();
    return path;
}

} // namespace

// One input as a language's localisation table, loaded with its English fall-back: a key the English
// table defines always has a text, and every lookup answers with text (its key when it has none).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(tablePath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    clearLocalization();
    loadLocalization("zz");
    if (getCurrentLanguage() != "zz" || localize("MENU_PLAY").empty()) {
        std::abort();
    }
    // Keys taken from the input's first line: whatever the table did with them, a lookup answers.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string key = text.substr(0, std::min<size_t>(text.find_first_of(" =\r\n"), 64));
    if (!key.empty() && key != "%REVISION%" && localize(key).empty()) {
        std::abort();
    }
    return 0;
}
