/*
 * Turns manifest text into preload entries and splits the lines of two kinds into their parts.
 * appendAssetLines stores each line whole; the two parsers cut a line up and report a malformed
 * one by returning false. Neither parser calls isSafeContentName, so their results are still
 * unchecked names.
 */
#include "Presentation/ContentManifest.h"

#include "Foundation/StringUtils.h"
#include "Foundation/TextFileReader.h"

namespace {

// Indexed by the AssetKind value, so the order here must match the enum.
constexpr const char* kManifestNames[kAssetKindCount] = {
    "assets_animatedmodels", "assets_models",        "assets_shaders",          "assets_scripts",
    "assets_textures",       "assets_totemsettings", "assets_levelmansettings",
};

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ' ' || c == '-';
}

} // namespace

const char* getManifestName(int32_t kind)
{
    return kind >= 0 && kind < kAssetKindCount ? kManifestNames[kind] : "";
}

void appendAssetLines(std::vector<PreloadEntry>& list, int32_t kind, TextFileReader& reader)
{
    while (!reader.isEof()) {
        std::string line = reader.readLine();
        if (!line.empty()) {
            list.push_back({kind, std::move(line)});
        }
    }
}

bool parseAnimatedModelLine(const std::string& line, std::string& model, std::string& animation)
{
    const size_t comma = line.find(',');
    // "hero, " passes with an empty animation, while "hero," and "hero,run" fail and leave both
    // outputs unchanged.
    if (comma == std::string::npos || comma + 1 >= line.size() || line[comma + 1] != ' ') {
        return false;
    }
    model = line.substr(0, comma);
    animation = line.substr(comma + 2);
    return true;
}

bool parseShaderLine(const std::string& line, ShaderLine& shader)
{
    const std::vector<std::string> fields = splitString(line, ",", true);
    if (fields.size() < 4) {
        return false;
    }
    shader.palette = fields[0] == "palette";
    // Empty fields were dropped, so each has a character for substr(1) to skip: "palette, glow, v,
    // f" gives the name "glow".
    shader.name = fields[1].substr(1);
    shader.vertexProgram = fields[2].substr(1);
    shader.fragmentProgram = fields[3].substr(1);
    return true;
}

bool isSafeContentName(const std::string& name)
{
    size_t start = 0;
    while (true) {
        const size_t end = name.find('/', start);
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A leading, trailing or doubled slash yields an empty part: "a/" fails on its second
        // pass.
        if (part.empty() || part == "..") {
            return false;
        }
        for (char c : part) {
            if (!isNameCharacter(c)) {
                return false;
            }
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}
