/*
 * Builds scripts and constants as text and runs the program on them inside a throwaway copy of the
 * staged game root. The StagedProgram constructor points the program at that folder through
 * environment variables and then copies the root in. A test may replace the constants with
 * writeConstants before runScript starts the program as a child process.
 */
#include "StagedProgram.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ApplicationTest {

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string frames(int count)
{
    std::string text;
    for (int frame = 0; frame < count; ++frame) {
        text += "Animate(0.016)\n";
    }
    return text;
}

std::string press(const std::string& key)
{
    return "KeyDown(" + key + ")\n" + frames(3) + "KeyUp(" + key + ")\n" + frames(3);
}

void setConstant(std::string& constants, const std::string& key, const std::string& value, size_t from)
{
    // A from of npos counts as not found. ASSERT_NE leaves only this function, so the caller
    // carries on with constants unchanged.
    const size_t at = from != std::string::npos ? constants.find(key, from) : std::string::npos;
    ASSERT_NE(at, std::string::npos) << key;
    const size_t start = at + key.size();
    // On a last line without a line break find_first_of gives npos; replace then cuts the
    // oversized count at the end of the text.
    constants.replace(start, constants.find_first_of("\r\n", start) - start, value);
}

std::string shippedConstantsWith(const Settings& settings)
{
    std::string constants = readText(std::string(PIMLOX_DATA_DIR) + "/constants/constants.txt");
    for (const auto& [key, value] : settings) {
        setConstant(constants, key, value);
    }
    return constants;
}

// folder is declared first in the class, so it exists before the variables built from its paths.
StagedProgram::StagedProgram()
    : dataHome("XDG_DATA_HOME", folder.file("user").c_str()),
      root("PIMLOX_ROOT", folder.file("root").c_str()), video("SDL_VIDEODRIVER", "offscreen"),
      audio("SDL_AUDIODRIVER", "dummy"), leaks("LSAN_OPTIONS", (std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS).c_str()),
      language("LANG", "en_US.UTF-8"), seed("PIMLOX_RANDOM_SEED", "7")
{
    std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"), std::filesystem::copy_options::recursive);
}

void StagedProgram::writeConstants(const std::string& constants)
{
    std::filesystem::create_directories(folder.file("root/constants"));
    std::ofstream(folder.file("root/constants/constants.txt"), std::ios::binary | std::ios::trunc)
        << constants;
}

TestSupport::ChildOutcome StagedProgram::runScript(const std::string& text)
{
    std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << text;
    return TestSupport::runProgram({PIMLOX_PROGRAM, "@" + folder.file("run.txt")});
}

} // namespace ApplicationTest
