/*
 * Measures two costs of on-screen text: building its meshes from scratch, and setting a text that
 * has not changed. The first benchmark feeds a font generated in memory and a fixed 500-character
 * string to buildText, then times layout and alignment again on their own. The second sets an
 * equal string over and over and times plain string compares beside it. Both put a scene on the
 * scene stack and make its layer the main render database before any text is made, and undo both
 * before releasing the layer.
 */
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/SpriteFont.h"
#include "Presentation/SpriteFontShader.h"
#include "Presentation/TextMeshes.h"
#include "Presentation/TextSprite.h"

#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// A font of the 95 printable ASCII characters, 10 to 19 pixels wide and 20 high.
std::vector<uint8_t> asciiFont()
{
    std::vector<uint8_t> bytes;
    // Appends the low bytes of the value, least significant first: put(95, 4) gives 5F 00 00 00.
    auto put = [&bytes](uint32_t value, int size) {
        for (int b = 0; b < size; ++b) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
        }
    };
    put(95, 4);
    // A record takes 2 + 4 * 4 = 18 bytes, so the font is 4 + 95 * 18 = 1714 bytes long. The count
    // written above must match the number of codes from 32 to 126.
    for (uint32_t code = 32; code < 127; ++code) {
        put(code, 2);
        // Glyphs sit in a grid of 16 columns with a pitch of 20, wide enough for the widest glyph
        // of 19. Code 65 lands at 20, 80 and is 10 + 65 % 10 = 15 wide.
        put((code % 16) * 20, 4);
        put((code / 16) * 20, 4);
        put(10 + code % 10, 4);
        put(20, 4);
    }
    return bytes;
}

// 500 characters in 10 lines of 49 letters and a line feed each.
std::wstring tenLines()
{
    std::wstring text;
    for (int line = 0; line < 10; ++line) {
        for (int i = 0; i < 49; ++i) {
            // The codes run from 'A' (65) to 'z' (122), all of them in the font. The factor 7
            // shifts the lines against each other: the first starts at 'A', the second at 'H'.
            text.push_back(static_cast<wchar_t>(L'A' + (line * 7 + i) % 58));
        }
        text.push_back(L'\n');
    }
    return text;
}

// buildText of the 500-character text into a layer: its two meshes (font and nothing else), torn down
// outside the timing. Reported beside it: the layout and alignment alone, the part that grows with
// the text.
void BM_BuildTextOf500CharactersIn10Lines(benchmark::State& state)
{
    uint32_t layer = 0;
    if (Ruviv::PDatabase::createDatabase("textBenchLayer", nullptr, layer) != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("no database");
        return;
    }
    {
        Scene scene(layer);
        SceneStack::getInstance().pushScene(&scene);
        setMainRenderDatabase(layer);
        const SpriteFont font("benchfont", asciiFont());
        const std::wstring text = tenLines();
        double layoutSeconds = 0;
        for (auto _ : state) {
            TextMeshes meshes = buildText(&font, nullptr, text, 2.0f, 1, 1, -1);
            benchmark::DoNotOptimize(meshes.width);
            // The timer is paused for the rest of the round, so the layout pass below, measured
            // with its own clock, does not add to the benchmark's time.
            state.PauseTiming();
            auto start = std::chrono::steady_clock::now();
            // A new build each round, so the layout never starts with the results of the round
            // before.
            TextBuild build;
            build.font = &font;
            layoutText(build, text, 2.0f);
            alignText(build, 1, 1);
            layoutSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (void)lockDatabase(layer, kDatabaseExclusive);
            // The nodes are detached and deleted under the exclusive hold. Their shaders follow
            // only afterwards, once no node is left that draws with them.
            for (SceneGeometryNode* node : meshes.nodes) {
                node->detach();
                delete node;
            }
            unlockDatabase(layer);
            for (SpriteFontShader* shader : meshes.shaders) {
                delete shader;
            }
            state.ResumeTiming();
        }
        state.counters["layout_us"] = layoutSeconds / static_cast<double>(state.iterations()) * 1e6;
        // Counts characters, line feeds included: 500 an iteration.
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
        SceneStack::getInstance().popScene();
        setMainRenderDatabase(0);
    }
    releaseDatabase(layer);
}
BENCHMARK(BM_BuildTextOf500CharactersIn10Lines)->Unit(benchmark::kMicrosecond);

// 100 setText calls with the text a sprite already shows, against the peer of 100 plain compares of
// the same strings: an unchanged text must cost one comparison.
void BM_UnchangedSetTextAgainstStringCompares(benchmark::State& state)
{
    uint32_t layer = 0;
    if (Ruviv::PDatabase::createDatabase("setTextBenchLayer", nullptr, layer) != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("no database");
        return;
    }
    {
        Scene scene(layer);
        SceneStack::getInstance().pushScene(&scene);
        setMainRenderDatabase(layer);
        const std::wstring shown = L"Score 12345 of 99999";
        TextSprite sprite("menusemibold", shown, 2.0f, 0, 0);
        // An equal text in a second string object, so the sprite is handed the same characters but
        // not the object it was made from.
        const std::wstring same = shown;
        double setSeconds = 0;
        double peerSeconds = 0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 100; ++i) {
                sprite.setText(same);
            }
            auto middle = std::chrono::steady_clock::now();
            int equal = 0;
            for (int i = 0; i < 100; ++i) {
                // Passing the running sum to DoNotOptimize keeps the compiler from folding the 100
                // identical compares into one.
                benchmark::DoNotOptimize(equal += same == shown ? 1 : 0);
            }
            auto end = std::chrono::steady_clock::now();
            setSeconds += std::chrono::duration<double>(middle - start).count();
            peerSeconds += std::chrono::duration<double>(end - middle).count();
        }
        const double iterations = static_cast<double>(state.iterations());
        // The value is for a whole batch: 2000 ns here means 20 ns for one setText.
        state.counters["set_text_ns_per_100"] = setSeconds / iterations * 1e9;
        state.counters["compare_ns_per_100"] = peerSeconds / iterations * 1e9;
        state.counters["set_over_compare"] = peerSeconds > 0 ? setSeconds / peerSeconds : 0;
        SceneStack::getInstance().popScene();
        setMainRenderDatabase(0);
    }
    releaseDatabase(layer);
}
BENCHMARK(BM_UnchangedSetTextAgainstStringCompares);

} // namespace
