/*
 * Builds the paths of content files from the folder constants, and finds or creates the folder for
 * user data. The content getters only join text: they don't check that a file exists, and they
 * read the constants on each call, so newly bound folders show in the next path. The user data
 * functions do touch the system, and they report failure as an empty string that callers must test
 * for.
 */
#include "Foundation/ContentPaths.h"

#include "base/PPrint.h"
#include "core/PSearchPath.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// Puts the resources folder outermost: folder "menus", name "mainmenu" and extension ".xml" give
// "content/menus/mainmenu.xml" when PATHS_RESOURCES is "content".
std::string inResources(const std::string& folder, const std::string& name, const std::string& extension)
{
    return makeContentPath(name, extension, {PATHS_RESOURCES, folder});
}

std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    // An empty or relative HOME is passed over, since a relative one would make the folder depend
    // on the current directory.
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and then leaves found null, so both
    // are tested. It writes into the local buffer rather than shared storage, which suits calls
    // from several threads.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        // pw_dir points into buffer; the returned std::string copies the text before the buffer
        // goes.
        return found->pw_dir;
    }
    return {};
}

} // namespace

std::string makeContentPath(const std::string& name, const std::string& extension,
                            std::initializer_list<std::string_view> folders)
{
    std::string path;
    for (std::string_view folder : folders) {
        path += folder;
        // The slash is added whatever the folder holds, so folder names come without a trailing
        // one.
        path += '/';
    }
    path += name;
    path += extension;
    return path;
}

std::string getMenuPath(const std::string& name)
{
    return inResources(PATHS_MENUS, name, ".xml");
}

std::string getFontDataPath(const std::string& name)
{
    return inResources(PATHS_FONTS, name, ".dat");
}

std::string getFontFilePath(const std::string& name)
{
    return inResources(PATHS_FONTS, name, ".otf");
}

std::string getAnimationDataPath(const std::string& name)
{
    return inResources(PATHS_ANIMATION_DATA, name, ".xml");
}

std::string getScriptPath(const std::string& name)
{
    return inResources(PATHS_SCRIPTS, name, ".csv");
}

std::string getTexturePath(const std::string& name)
{
    return inResources(PATHS_TEXTURES, name, ".png");
}

// The extension is appended as given, so the caller must include its dot.
std::string getModelPath(const std::string& name, const std::string& extension)
{
    return inResources(PATHS_MODELS, name, extension);
}

std::string getLevelmanSettingsPath(const std::string& name)
{
    return inResources(PATHS_LEVELMEN_SETTINGS, name, ".xml");
}

std::string getTotemSettingsPath(const std::string& name)
{
    return inResources(PATHS_TOTEM_SETTINGS, name, ".xml");
}

std::string getAudioPath(const std::string& name, const std::string& extension)
{
    return inResources(PATHS_AUDIO_WIN, name, extension);
}

std::string getChunkMapPath(const std::string& name)
{
    // Shares its folder with getLevelTextPath, so one level name leads to both the .tmx and the
    // .txt file.
    return inResources(PATHS_LEVELS, name, ".tmx");
}

std::string getLevelTextPath(const std::string& name)
{
    return inResources(PATHS_LEVELS, name, ".txt");
}

std::string getShaderPath(const std::string& name, const std::string& extension)
{
    return inResources(PATHS_SHADERS, name, extension);
}

std::string getLocalizationPath(const std::string& name)
{
    return makeContentPath(name, ".txt", {PATHS_LOCALIZATION});
}

std::string getDecorationSetPath(const std::string& name)
{
    return inResources(PATHS_DECORATIONSETS, name, ".txt");
}

Ruviv::PResult addEngineSearchPath(const std::string& directory)
{
    std::string_view folder = directory;
    // The prefix below already ends in a slash, so one leading separator is dropped: "/opt/game"
    // and "opt/game" both become "file:/opt/game".
    if (!folder.empty() && (folder.front() == '/' || folder.front() == '\\')) {
        folder.remove_prefix(1);
    }
    std::string url = "file:/";
    url += folder;
    return Ruviv::PSearchPath::addSearchPath(url.c_str(), false);
}

std::string getUserDataDirectory()
{
    std::filesystem::path base;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        std::string home = homeDirectory();
        if (home.empty()) {
            Ruviv::printf("No home folder is known: the game cannot write its user data\n");
            return {};
        }
        base = std::filesystem::path(home) / ".local" / "share";
    }
    // With XDG_DATA_HOME set to "/data" this is "/data/pimlox"; without it, a home of "/home/user"
    // gives "/home/user/.local/share/pimlox".
    std::filesystem::path folder = base / "pimlox";
    std::error_code error;
    // A folder that already exists is no error, so repeated calls are fine. The error_code
    // overload reports file system failures through error instead of throwing.
    std::filesystem::create_directories(folder, error);
    if (error) {
        Ruviv::printf("Cannot create the user data folder %s: %s\n", folder.c_str(), error.message().c_str());
        return {};
    }
    return folder.string();
}

std::string getUserDataFilePath(const std::string& fileName)
{
    std::string folder = getUserDataDirectory();
    // Without the empty test, a failed lookup would yield "/" plus fileName, a path in the file
    // system root.
    return folder.empty() ? std::string() : folder + "/" + fileName;
}
