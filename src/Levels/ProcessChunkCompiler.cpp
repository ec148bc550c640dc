/*
 * Finds the level-chunk compiler program and runs it as a child process for one map at a time. The
 * environment variable is asked first, then the folder of the running executable. compile prepares
 * the folder and the argument list, waits for the run, and turns every result but success into one
 * log line and false.
 */
#include "Levels/ProcessChunkCompiler.h"

#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"

#include "core/PFileStream.h"
#include "process/Process.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

std::string chooseChunkCompilerTool(const char* environmentTool, const std::string& executablePath)
{
    // A variable that is set but empty counts as unset.
    if (environmentTool != nullptr && *environmentTool != '\0') {
        return environmentTool;
    }
    // "/opt/game/pimlox" gives "/opt/game/levelchunkcompiler"; an empty path leaves the bare name
    // "levelchunkcompiler".
    return (std::filesystem::path(executablePath).parent_path() / "levelchunkcompiler").string();
}

std::string getDefaultChunkCompilerTool()
{
    std::error_code error;
    // The link names the executable itself, whatever folder or name the process was started by.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return chooseChunkCompilerTool(std::getenv(kChunkCompilerVariable),
                                   error ? std::string() : executable.string());
}

ProcessChunkCompiler::ProcessChunkCompiler(std::string toolPath, bool passGameRoot)
    : toolPath(std::move(toolPath)), passGameRoot(passGameRoot)
{
}

bool ProcessChunkCompiler::compile(const std::string& mapPath, const std::string& companionPath)
{
    const std::filesystem::path folder = std::filesystem::path(companionPath).parent_path();
    std::error_code error;
    // A companion path without a folder, such as "a.bin", has an empty parent, and there is
    // nothing to make. A failure to make the folder does not stop the run: the error is kept and
    // reported only if the program fails too.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    std::vector<std::string> arguments{toolPath, mapPath, "-o", companionPath};
    // The root is a directory URL; the program takes its file-system path.
    char root[Ruviv::PFileStream::kMaximumPathSize] = {};
    // When no root is set or its path cannot be built, the program still runs, just without
    // --root.
    if (passGameRoot && !getRootDirectory().empty() &&
        Ruviv::PFileStream::buildPath(".", getRootDirectory().c_str(), root, sizeof(root))) {
        arguments.insert(arguments.end(), {"--root", root});
    }
    const Platform::ProcessResult result = Platform::runProcess(arguments);
    if (result.succeeded()) {
        return true;
    }
    std::string cause;
    switch (result.outcome) {
    case Platform::ProcessResult::Outcome::Failed:
        cause = "could not be run: " + result.error;
        break;
    // Success has returned above, so a status reported here belongs to a failed run.
    case Platform::ProcessResult::Outcome::Exited:
        cause = "ended with the exit status " + std::to_string(result.status);
        break;
    case Platform::ProcessResult::Outcome::Signalled:
        cause = "was ended by the signal " + std::to_string(result.status);
        break;
    }
    Log::write("The level-chunk compiler " + toolPath + " " + cause + " on " + mapPath + " (companion " +
               companionPath + ")" + (error ? ", and its folder could not be made: " + error.message() : ""));
    return false;
}
