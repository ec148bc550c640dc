#pragma once

#include "../Presentation/PresentationGLEnvironment.h"

#include "Presentation/PaletteListeners.h"

#include <filesystem>

namespace LevelsTest {

// Every listener sees the base palette on both sides.
class BasePaletteManager : public IPaletteManager
{
public:
    void addListener(IPaletteListener* listener) override
    {
        listener->onPaletteChanged("color-base", "color-base", 0.0f);
    }
    void removeListener(IPaletteListener*) override {}
};

// The staged root's shader programs and base palette, copied into the catalogue's root.
inline void copyStagedShadersAndPalette(const std::filesystem::path& stagedRoot)
{
    const std::filesystem::path to(PresentationTest::getCatalogueRootFolder());
    const auto options = std::filesystem::copy_options::overwrite_existing;
    for (const auto& entry : std::filesystem::directory_iterator(stagedRoot / "content/shaders")) {
        std::filesystem::copy_file(entry.path(), to / "content/shaders" / entry.path().filename(), options);
    }
    std::filesystem::copy_file(stagedRoot / "content/textures/color-base.png",
                               to / "content/textures/color-base.png", options);
}

} // namespace LevelsTest
