// The older COLLADA reader loading a 1.3.1 document of 100,352 textured, lit triangles into a
// database, beside TinyXML's parse of the same bytes alone (the limit) and the 1.4 reader loading
// the 1.4.1 form of the same mesh (the peer), in one run.
#include "ColladaBenchSupport.h"

#include "collada/loader/PColladaLoader.h"
#include "core/PDatabase.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <functional>
#include <string>

namespace {

using namespace Ruviv;
using namespace Bench;

constexpr int kGrid = 224;

// A source of the grid's values in the form of either reader.
std::string source(bool older, const char* id, int count, const char* params,
                   const std::function<void(std::string&, int)>& values)
{
    const int width = static_cast<int>(std::char_traits<char>::length(params));
    std::string out = std::string("<source id=\"") + id + "\"><float_array id=\"" + id + "a\" count=\"" +
                      std::to_string(count * width) + "\">";
    for (int i = 0; i < count; ++i) {
        values(out, i);
    }
    out += std::string("</float_array>") + (older ? "<technique profile=\"COMMON\">" : "<technique_common>") +
           "<accessor source=\"#" + id + "a\" count=\"" + std::to_string(count) + "\" stride=\"" +
           std::to_string(width) + "\">";
    for (int p = 0; p < width; ++p) {
        out += std::string("<param name=\"") + params[p] + "\" type=\"float\"/>";
    }
    return out + "</accessor>" + (older ? "</technique>" : "</technique_common>") + "</source>";
}

// A grid of kGrid x kGrid quads, two triangles each, with positions, normals and coordinates. The
// 1.4.1 form reads normal and coordinates at one offset; the older form, whose sources each open a
// column, repeats the index for each.
std::string gridDocument(bool older)
{
    const int side = kGrid + 1;
    const int vertices = side * side;
    std::string out = older
                          ? "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.3.1\"><library type=\"GEOMETRY\">"
                          : "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries>";
    out += "<geometry id=\"grid\" name=\"grid\"><mesh>";
    out += source(older, "p", vertices, "XYZ", [&](std::string& text, int i) {
        const int x = i % side;
        const int y = i / side;
        appendNumbers(text, 7, {x * 0.0625, y * 0.0625, (x * y % 17) * 0.03125});
    });
    out += source(older, "n", vertices, "XYZ", [](std::string& text, int i) {
        appendNumbers(text, 6, {0.0, (i % 7) * 0.125, 0.875});
    });
    out += source(older, "t", vertices, "ST", [&](std::string& text, int i) {
        appendNumbers(text, 7, {(i % side) / double(kGrid), (i / side) / double(kGrid)});
    });
    out += "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>";
    out += older ? "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\"/>"
                   "<input semantic=\"NORMAL\" source=\"#n\"/><input semantic=\"TEXCOORD\" source=\"#t\"/><p>"
                 : "<triangles count=\"" + std::to_string(kGrid * kGrid * 2) +
                       "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                       "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>"
                       "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\" set=\"0\"/><p>";
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            const int a = y * side + x;
            for (int corner : {a, a + 1, a + side, a + 1, a + side + 1, a + side}) {
                const std::string index = std::to_string(corner) + ' ';
                out += index + index + (older ? index : std::string());
            }
        }
    }
    out += older ? "</p></triangles></mesh></geometry></library></COLLADA>\n"
                 : "</p></triangles></mesh></geometry></library_geometries></COLLADA>\n";
    return out;
}

const std::string& olderDocument()
{
    static const std::string text = gridDocument(true);
    return text;
}

const std::string& currentDocument()
{
    static const std::string text = gridDocument(false);
    return text;
}

// Loads the bytes into a new database per iteration through `load`, which must make the grid.
void runGridLoads(benchmark::State& state, const std::string& bytes, const DatabaseLoad& load)
{
    runDatabaseLoads(state, bytes, "grid", nullptr, load);
    setBytesProcessed(state, bytes);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_OlderColladaLoad(benchmark::State& state)
{
    runGridLoads(state, olderDocument(),
                 [](PStream* stream, PDatabase* database) { return colladaParse(stream, database); });
}
BENCHMARK(BM_OlderColladaLoad)->Unit(benchmark::kMillisecond);

void BM_TinyXmlParseLimit(benchmark::State& state)
{
    const std::string& bytes = olderDocument();
    const bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
    TiXmlBase::SetCondenseWhiteSpace(false);
    for (auto _ : state) {
        TiXmlDocument document;
        document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (document.Error()) {
            state.SkipWithError("TinyXML refused the document");
            break;
        }
        benchmark::DoNotOptimize(document.RootElement());
    }
    TiXmlBase::SetCondenseWhiteSpace(condensed);
    setBytesProcessed(state, bytes);
}
BENCHMARK(BM_TinyXmlParseLimit)->Unit(benchmark::kMillisecond);

void BM_Collada14LoadPeer(benchmark::State& state)
{
    runGridLoads(state, currentDocument(),
                 [](PStream* stream, PDatabase* database) { return database->loadFromStream(stream); });
}
BENCHMARK(BM_Collada14LoadPeer)->Unit(benchmark::kMillisecond);

} // namespace
