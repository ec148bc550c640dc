#pragma once

#include "Levels/ChunkCompiler.h"

#include <string>

// The name of the environment variable that names the level-chunk compiler program.
constexpr char kChunkCompilerVariable[] = "PIMLOX_CHUNK_COMPILER";

// The level-chunk compiler program: environmentTool when it is given and not empty, else
// "levelchunkcompiler" in the folder of the executable at executablePath.
std::string chooseChunkCompilerTool(const char* environmentTool, const std::string& executablePath);
// chooseChunkCompilerTool for this process: PIMLOX_CHUNK_COMPILER, else the tool beside the running
// executable (the build tree puts it beside pimlox).
std::string getDefaultChunkCompilerTool();

// Compiles a chunk map by running the level-chunk compiler program as {tool, map, "-o", companion}:
// no shell, so no path is split, quoted or expanded. The companion's folder is made first, since the
// program writes only into a folder that exists. Waits for the program; success is its exit status 0.
// A run that could not start or failed is logged with its cause. Any thread; runs do not share state.
// With passGameRoot the game's root directory follows as {"--root", root}, so the program follows a
// map's external tilesets inside it.
class ProcessChunkCompiler : public ChunkCompiler
{
public:
    explicit ProcessChunkCompiler(std::string toolPath, bool passGameRoot = false);

    bool compile(const std::string& mapPath, const std::string& companionPath) override;

    const std::string& getToolPath() const { return toolPath; }

private:
    std::string toolPath;
    bool passGameRoot = false;
};
