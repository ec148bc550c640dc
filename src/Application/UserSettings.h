#pragma once

#include "Foundation/Singleton.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The player's display settings as "usersettings.bin" holds them: exactly these two bytes, no header.
// Any non-zero byte counts as 1.
struct UserSettings
{
    // 1: a normal window (restored, with caption, sizing border and minimise box); 0: a borderless
    // window covering the monitor.
    uint8_t windowed = 0;
    // 1: no multisampling; 0: a multisampled pixel format is requested.
    uint8_t antialiasingOff = 0;
};

// Holds the user settings: reads the file once when it is made (the first getInstance, which the
// application's construction makes) and writes it whenever the settings menu changes a value. The
// file lives in the user data folder. Main thread only.
class UserSettingsManager : public Singleton<UserSettingsManager>
{
public:
    static constexpr char kFileName[] = "usersettings.bin";

    // Both bytes 0, then load from the user data folder.
    UserSettingsManager();
    // Both bytes 0, then load from the file at path (tests).
    explicit UserSettingsManager(std::string path);

    // Both bytes 0; then, when the file opens, its first two bytes (a one-byte file sets windowed
    // only). A missing or unreadable file leaves both 0 and reports nothing.
    void load();
    // Writes both bytes to a temporary file beside the settings file and renames it over the old one,
    // so a failed write keeps the previous file. The settings stay in memory either way; nothing is
    // reported.
    void save();
    // The record, for reading and writing in place.
    UserSettings& getSettings() { return settings; }

    const std::string& getPath() const { return path; }

private:
    std::string path;
    UserSettings settings;
};

// The settings as read from the bytes of a settings file: the first two bytes count, missing ones
// stay 0.
UserSettings decodeUserSettings(const uint8_t* bytes, size_t size);
