// The pause menu's show (its four TrueType texts made: the two profile names and the two character
// labels) and hide, against its peer in the same run: FreeType alone rendering every glyph of the same
// four texts at the font's pixel size from a face already open. Counters: milliseconds of each and
// their ratio.

#include "Menus/FancyPauseMenu.h"
#include "Menus/PausePopup.h"

#include "Presentation/ContentManager.h"
#include "Presentation/SceneStack.h"

#include "Foundation/GameContext.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/RootDirectory.h"

#include "framework/FWInputRegistry.h"

#include "BenchWindow.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The pixel size the content catalogue opens its fonts at.
constexpr FT_UInt kFontPixelSize = 45;
const wchar_t* const kTexts[] = {L"\u00dcn\u00efc\u00f8d\u00e9 \u00d1ame", L"Guest", L"Pim", L"Lox"};

PausePopup* popup = nullptr;

// FreeType with the menu font's face open, closed when the run ends.
struct FreeTypeFace
{
    ~FreeTypeFace()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
    bool open(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return !bytes.empty() && FT_Init_FreeType(&library) == 0 &&
               FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                  static_cast<FT_Long>(bytes.size()), 0, &face) == 0 &&
               FT_Set_Pixel_Sizes(face, 0, kFontPixelSize) == 0;
    }
    std::vector<char> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void BM_PauseMenuShowAgainstFreeTypeGlyphs(benchmark::State& state)
{
    FreeTypeFace peer;
    if (!peer.open(std::string(PIMLOX_STAGED_ROOT) + "/content/fonts/menusemibold.otf")) {
        state.SkipWithError("the menu font cannot be opened with FreeType");
        return;
    }
    FancyPauseMenu* menu = popup->getMenu();
    if (menu == nullptr) {
        state.SkipWithError("no pause menu");
        return;
    }
    SceneStack::getInstance().pushScene(popup->getScene());
    double showSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        menu->show();
        benchmark::DoNotOptimize(menu->getNameText(0));
        menu->hide();
        const auto middle = std::chrono::steady_clock::now();
        for (const wchar_t* text : kTexts) {
            for (const wchar_t* c = text; *c != 0; ++c) {
                benchmark::DoNotOptimize(FT_Load_Char(peer.face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER));
                benchmark::DoNotOptimize(peer.face->glyph->bitmap.buffer);
            }
        }
        const auto end = std::chrono::steady_clock::now();
        showSeconds += std::chrono::duration<double>(middle - start).count();
        peerSeconds += std::chrono::duration<double>(end - middle).count();
    }
    SceneStack::getInstance().popScene();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["show_ms"] = showSeconds / iterations * 1e3;
    state.counters["freetype_ms"] = peerSeconds / iterations * 1e3;
    state.counters["show_over_freetype"] = peerSeconds > 0 ? showSeconds / peerSeconds : 0;
}
BENCHMARK(BM_PauseMenuShowAgainstFreeTypeGlyphs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// One window for the whole run (the content catalogue keeps its databases until the process ends), on
// the tree's staged root, with the accented name and the guest in the two player slots.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MenuBench::BenchWindow window(1280, 720);
    if (!window.isOpen()) {
        std::fprintf(stderr, "no OpenGL window for the pause menu benchmark\n");
        return 1;
    }
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager::getInstance().init();
    auto context = std::make_unique<GameContext>(
        &window.application(), 0, window.application().getRenderInterface(), std::string("file:") + PIMLOX_STAGED_ROOT);
    ProfileManager& profiles = ProfileManager::getInstance();
    profiles.initialise();
    profiles.getLocalProfile()->displayName = kTexts[0];
    profiles.setPlayerProfile(0, profiles.getLocalProfile());
    profiles.setPlayerProfile(1, profiles.getFirstProfileOfType(PlayerProfileType::Guest));
    auto pause = std::make_unique<PausePopup>();
    popup = pause.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    popup = nullptr;
    pause.reset();
    context.reset();
    return 0;
}
