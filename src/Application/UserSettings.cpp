/*
 * Keeps the player's settings in memory and in a three-byte file. Construction loads them,
 * starting from the defaults and overlaying what the file gives; save goes through a temporary
 * file, so the old one is replaced only by a complete new one. An empty path turns both load and
 * save into no file access.
 */
#include "Application/UserSettings.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

UserSettings decodeUserSettings(const uint8_t* bytes, size_t size)
{
    UserSettings settings;
    if (size >= 1) {
        settings.windowed = bytes[0];
    }
    if (size >= 2) {
        settings.antialiasingOff = bytes[1];
    }
    // The bytes 1, 0, 200 give a window, antialiasing left on and no key, because 200 is above
    // 126.
    if (size >= 3 && bytes[2] <= UserSettings::kHighestKey) {
        settings.pushToTalkKey = bytes[2];
    }
    return settings;
}

UserSettingsManager::UserSettingsManager() : UserSettingsManager(getUserDataFilePath(kFileName)) {}

UserSettingsManager::UserSettingsManager(std::string filePath) : path(std::move(filePath))
{
    load();
}

void UserSettingsManager::load()
{
    settings = UserSettings();
    if (path.empty()) {
        return;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        Log::write("UserSettings: no settings file " + path + " yet; the defaults are used");
        return;
    }
    // One byte more than the file holds, so a longer one shows.
    uint8_t bytes[4] = {};
    const size_t read = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    // The file holds two flags of 0 or 1 and, since voice chat, a key code; anything else did not
    // come from the settings menu.
    if (read < 2 || read > 3 || bytes[0] > 1 || bytes[1] > 1 || (read == 3 && bytes[2] > UserSettings::kHighestKey)) {
        Log::write("UserSettings: " + path + " is damaged (" + std::to_string(read > 3 ? 4 : read) +
                   (read > 3 ? " or more" : "") + " bytes, 2 or 3 expected, each in range); the defaults stand in "
                   "for what it does not give");
    }
    settings = decodeUserSettings(bytes, std::min<size_t>(read, 3));
}

void UserSettingsManager::save()
{
    if (path.empty()) {
        return;
    }
    std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    const uint8_t bytes[3] = {settings.windowed, settings.antialiasingOff, settings.pushToTalkKey};
    bool written = std::fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
    // fclose stands first so that it runs even after a failed write. It also flushes the buffer,
    // so a full disk may show only here.
    written = std::fclose(file) == 0 && written;
    std::error_code error;
    if (written) {
        std::filesystem::rename(temporary, path, error);
    }
    // error is set only by a failed rename; either failure removes the temporary file.
    if (!written || error) {
        std::filesystem::remove(temporary, error);
    }
}
