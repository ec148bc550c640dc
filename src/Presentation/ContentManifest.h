#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TextFileReader;

// The lines of the catalogue's seven asset lists and the names they carry, read as outside text.

// What a manifest line names, numbered in preload order.
enum class AssetKind : int32_t {
    AnimatedModel = 0,
    Model = 1,
    Shader = 2,
    Script = 3,
    Texture = 4,
    TotemSettings = 5,
    LevelManSettings = 6,
};
constexpr int32_t kAssetKindCount = 7;

struct PreloadEntry
{
    int32_t kind = 0;
    // One manifest line as read.
    std::string name;
};

// A shader line: "palette" or another word, then name, vertex program and fragment program.
struct ShaderLine
{
    bool palette = false;
    std::string name;
    std::string vertexProgram;
    std::string fragmentProgram;
};

// The manifest of each kind, without ".txt" ("assets_animatedmodels", ...).
const char* getManifestName(int32_t kind);
// Appends {kind, line} for every line of the reader that is not empty, in order, lines as read.
void appendAssetLines(std::vector<PreloadEntry>& list, int32_t kind, TextFileReader& reader);
// "model, animation": the text before the first comma, and the text from two characters after it.
// False for a line without ", ".
bool parseAnimatedModelLine(const std::string& line, std::string& model, std::string& animation);
// Four comma-separated fields (empty ones dropped), each after the first without its first character.
// False for fewer than four fields.
bool parseShaderLine(const std::string& line, ShaderLine& shader);
// A name that may become part of a content path: components of [A-Za-z0-9_. -], none empty or "..",
// joined by "/".
bool isSafeContentName(const std::string& name);
