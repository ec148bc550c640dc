#include "Presentation/ContentManifest.h"

#include "Foundation/TextFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A name the catalogue accepts for a path never leaves the game root.
void checkName(const std::string& name)
{
    if (!isSafeContentName(name)) {
        return;
    }
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find("//") != std::string::npos ||
        name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
        (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0) ||
        name.find('\\') != std::string::npos || name.find('%') != std::string::npos) {
        std::abort();
    }
}

} // namespace

// One input read as a manifest of the kind its first byte picks: every line through the catalogue's
// line handling, and the names it gives through the path check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int32_t kind = data[0] % kAssetKindCount;
    TextFileReader reader =
        TextFileReader::fromText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::vector<PreloadEntry> list;
    appendAssetLines(list, kind, reader);
    for (const PreloadEntry& entry : list) {
        if (entry.name.empty() || entry.name.find('\n') != std::string::npos) {
            std::abort();
        }
        std::string model;
        std::string animation;
        if (parseAnimatedModelLine(entry.name, model, animation)) {
            if (model.size() + animation.size() + 2 > entry.name.size()) {
                std::abort();
            }
            checkName(model);
            checkName(animation);
        }
        ShaderLine shader;
        if (parseShaderLine(entry.name, shader)) {
            checkName(shader.vertexProgram);
            checkName(shader.fragmentProgram);
        }
        checkName(entry.name);
    }
    return 0;
}
