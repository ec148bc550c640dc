/*
 * Measures what XMLFile's loading, navigation and Base64 decoding cost on a generated map
 * document, beside a bare TinyXML parse of the same text. makeDocument() is deterministic and runs
 * before the timed loops, so both benchmarks handle identical input and its construction is not
 * counted.
 */
#include "Foundation/XMLFile.h"

#include "core/PBufferStream.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdint>
#include <string>

namespace {

// A multiple of 4, so the Base64 text needs no padding: 716800 characters decode to 537600 bytes.
constexpr size_t kLayerBytes = 700 * 1024;
constexpr size_t kDocumentBytes = 1024 * 1024;

// A map document of about 1 MB: one Base64 layer of 700 KB, then small tile elements.
std::string makeDocument()
{
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string document = "<?xml version='1.0' encoding='UTF-8'?>\n<map width='256' height='256'>\n"
                           "<layer name='ground'><data encoding='base64'>\n";
    uint32_t state = 12345;
    for (size_t i = 0; i < kLayerBytes; ++i) {
        // The low six bits of the shifted state index the 64 letters; the first step gives 32, the
        // letter 'g'.
        state = state * 214013 + 2531011;
        document += kAlphabet[(state >> 16) & 63];
    }
    document += "\n</data></layer>\n";
    // The size is tested before each tile, so the document ends slightly above kDocumentBytes.
    // Tile 300, for example, gets x 44 and y 1.
    for (int i = 0; document.size() < kDocumentBytes; ++i) {
        document += "<tile id='" + std::to_string(i) + "' type='rock'><x>" + std::to_string(i % 256) +
                    "</x><y>" + std::to_string(i / 256) + "</y></tile>\n";
    }
    document += "</map>\n";
    return document;
}

void BM_XMLFileWithBase64Layer(benchmark::State& state)
{
    const std::string document = makeDocument();
    for (auto _ : state) {
        Ruviv::PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        XMLFile file(stream);
        file.gotoChild("map");
        file.gotoChild("layer");
        const std::string layer = file.getChildDecoded("data");
        benchmark::DoNotOptimize(layer.data());
        // The line breaks around the layer's text must add nothing to the decoded size for this to
        // hold.
        if (file.hasFailed() || layer.size() != kLayerBytes / 4 * 3) {
            state.SkipWithError("the layer did not decode");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_XMLFileWithBase64Layer)->Unit(benchmark::kMillisecond);

// The peer: TinyXML's parse of the same text alone.
void BM_TinyXMLParseAlone(benchmark::State& state)
{
    const std::string document = makeDocument();
    for (auto _ : state) {
        TiXmlDocument parsed;
        parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UTF8);
        benchmark::DoNotOptimize(parsed.FirstChild());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_TinyXMLParseAlone)->Unit(benchmark::kMillisecond);

} // namespace
