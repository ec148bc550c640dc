/*
 * Feeds parsed XML to the ruvvbuild builders inside a private temporary folder tree. The first
 * input sets up Ruviv, the folders and the palette, and later inputs reuse them. Each input then
 * goes through parse, build, check and clean-up, so no output is carried into the next.
 */
#include "ruvvbuild/RuvvBuild.h"

#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The output folders of the process's own, and a 4 x 4 palette of grey ramps.
struct Folders
{
    std::filesystem::path root;
    std::string models;
    std::string descriptions;
    TexGen::Image palette;
};

const Folders& folders()
{
    // Runs once, on the first call; the framework utilities are registered before Ruviv is
    // initialised.
    static const Folders made = [] {
        Ruviv::registerFrameworkUtilities();
        if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
        Folders f;
        f.root = std::filesystem::temp_directory_path() / ("pimlox-fuzz-ruvvbuild-" + std::to_string(getpid()));
        std::filesystem::create_directories(f.root / "models");
        std::filesystem::create_directories(f.root / "descriptions");
        f.models = (f.root / "models").string();
        f.descriptions = (f.root / "descriptions").string();
        f.palette.width = 4;
        f.palette.height = 4;
        // Sixteen texels of four bytes fill the 4 x 4 image; the last one, i = 15, is 240, 120,
        // 240, 255, so no channel wraps.
        for (uint32_t i = 0; i < 16; ++i) {
            f.palette.pixels.insert(f.palette.pixels.end(), {uint8_t(i * 16), uint8_t(i * 8), uint8_t(255 - i), 255});
        }
        // The handler is registered before this initialiser finishes, so at exit it runs after the
        // static Folders is destroyed; it needs this path, which is never freed.
        static const auto* folder = new std::filesystem::path(f.root);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(*folder, error);
        });
        return f;
    }();
    return made;
}

} // namespace

// One input as a model or animation description given to ruvvbuild: it builds or is refused with a
// reason; what it writes stays in its output folders.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Folders& f = folders();
    TiXmlDocument document;
    // Parsing stops at the first zero byte, as only a C string is passed on.
    document.Parse(std::string(reinterpret_cast<const char*>(data), size).c_str());
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        return 0;
    }
    std::string error;
    // Every root name other than "animations" goes to the model builder, unknown ones included.
    const bool built = root->ValueStr() == "animations"
                           ? RuvvBuild::buildAnimations(root, f.models, f.descriptions, error)
                           : RuvvBuild::buildModel(root, f.palette, f.models, f.descriptions, error);
    if (!built && error.empty()) {
        std::abort();
    }
    std::error_code ignored;
    // The listing is not recursive, so a subfolder shows up as an entry that is no regular file
    // and aborts.
    for (const auto& entry : std::filesystem::directory_iterator(f.root / "models", ignored)) {
        if (!entry.is_regular_file() || entry.path().parent_path() != f.root / "models") {
            std::abort();
        }
        std::filesystem::remove(entry.path(), ignored);
    }
    for (const auto& entry : std::filesystem::directory_iterator(f.root / "descriptions", ignored)) {
        std::filesystem::remove(entry.path(), ignored);
    }
    return 0;
}
