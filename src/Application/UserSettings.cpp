#include "Application/UserSettings.h"

#include "Foundation/ContentPaths.h"

#include <cstdio>
#include <filesystem>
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
        return;
    }
    uint8_t bytes[3] = {};
    size_t read = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    settings = decodeUserSettings(bytes, read);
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
    written = std::fclose(file) == 0 && written;
    std::error_code error;
    if (written) {
        std::filesystem::rename(temporary, path, error);
    }
    if (!written || error) {
        std::filesystem::remove(temporary, error);
    }
}
