/*
 * Times how long the engine's font object takes to render a fixed block of text. Engine start-up,
 * the database and the typeface are set up before the loop, and a failure in any of them skips the
 * benchmark.
 */
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PRuviv.h"
#include "framework/PFont.h"
#include "framework/PFrameworkUtilities.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Rasterising 1,000 glyphs: 20 lines of 50 characters at 16 pixels, both passes.
void BM_Rasterise1000Glyphs(benchmark::State& state)
{
    Ruviv::registerFrameworkUtilities();
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("engine initialise failed");
        return;
    }
    uint32_t id = 0;
    Ruviv::PFont* font = nullptr;
    if (Ruviv::PDatabase::createDatabase("benchfonts", nullptr, id) != Ruviv::PE_RESULT_NO_ERROR ||
        Ruviv::PDatabaseRegistry::getDatabase(id)->createObject("font", font) != Ruviv::PE_RESULT_NO_ERROR ||
        font->setTypeFace("arial.ttf", 16) != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("no font");
        Ruviv::terminate();
        return;
    }
    std::string text;
    for (int line = 0; line < 20; ++line) {
        for (int i = 0; i < 50; ++i) {
            text += static_cast<char>('!' + (line * 50 + i) % 94);
        }
        // Newlines separate the lines without one at the end, and they are not counted among the
        // 1,000 items.
        if (line != 19) {
            text += '\n';
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(font->render(text.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    Ruviv::terminate();
}
BENCHMARK(BM_Rasterise1000Glyphs)->Unit(benchmark::kMillisecond);

} // namespace
