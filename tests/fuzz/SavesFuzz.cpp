/*
 * Builds a throwaway game root holding a small level catalogue for the save targets.
 * setUpSavesFuzzRoot has to run before the other two functions, because both rely on the directory
 * it makes.
 */
#include "SavesFuzz.h"

#include "Foundation/RootDirectory.h"
#include "Saves/LevelList.h"

#include "core/PRuviv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace {

std::string fuzzHome;

void removeFuzzHome()
{
    std::error_code error;
    std::filesystem::remove_all(fuzzHome, error);
}

} // namespace

void setUpSavesFuzzRoot()
{
    fuzzHome = (std::filesystem::temp_directory_path() / "pimlox-fuzz-saves-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so fuzzHome holds the real directory name from
    // here on.
    if (mkdtemp(fuzzHome.data()) == nullptr || Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::abort();
    }
    // Registered after fuzzHome was constructed, so the handler runs before that string is
    // destroyed.
    std::atexit(removeFuzzHome);
    setenv("XDG_DATA_HOME", fuzzHome.c_str(), 1);
    std::filesystem::create_directories(fuzzHome + "/root/content/levels");
    setRootDirectory("file:" + fuzzHome + "/root");
    const std::string list = "Normal:\nw1_1.txt\nw1_2.txt\nSecret:\ns_1.txt";
    writeFuzzLevelText("catalogue", reinterpret_cast<const uint8_t*>(list.data()), list.size());
}

void writeFuzzLevelText(const std::string& name, const uint8_t* bytes, size_t size)
{
    std::ofstream out(fuzzHome + "/root/content/levels/" + name + ".txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

const LevelList& fuzzCatalogue()
{
    // Built on the first call and shared by all later ones.
    static const LevelList levels("catalogue");
    return levels;
}
