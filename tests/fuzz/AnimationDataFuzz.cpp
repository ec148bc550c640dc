#include "Presentation/AnimationData.h"

#include "Foundation/RootDirectory.h"

#include "core/PRuviv.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// A game root of the process's own whose one description each input replaces.
const std::filesystem::path& descriptionPath()
{
    static const std::filesystem::path path = [] {
        if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("pimlox-fuzz-animations-" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "content" / "animations");
        setRootDirectory("file:" + root.string());
        // Kept past the static objects' destruction so that the exit handler can still remove it.
        static const auto* folder = new std::filesystem::path(root);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(*folder, error);
        });
        return root / "content" / "animations" / "fuzz.xml";
    }();
    return path;
}

} // namespace

// One input as an animation description: every animation's sections chosen by a spread of values and
// numbered in the clip list, which must hold every section.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(descriptionPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const AnimationData description("fuzz");
    if (!description.getAnimations().empty() && !(description.getFramesPerSecond() > 0.0f)) {
        std::abort();
    }
    size_t clipCount = 0;
    for (const auto& entry : description.getAnimations()) {
        clipCount += entry.second->sections.size();
    }
    const float values[] = {-std::numeric_limits<float>::infinity(), -1.0f, 0.0f, 2.0f, 1e9f,
                            std::numeric_limits<float>::quiet_NaN()};
    for (const auto& [name, animation] : description.getAnimations()) {
        if (!animation->sections.empty() && animation->thresholds.size() + 1 != animation->sections.size()) {
            std::abort();
        }
        for (const float value : values) {
            const AnimationSection* section = description.getSection(name, value);
            if ((section == nullptr) != animation->sections.empty()) {
                std::abort();
            }
            if (section != nullptr && description.getClipIndex(section, name) >= clipCount) {
                std::abort();
            }
        }
    }
    return 0;
}
