#pragma once

#include "Foundation/Singleton.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The player's settings as "usersettings.bin" holds them, no header: the two display bytes (any
// non-zero byte counts as 1), then the push-to-talk key. A file of an older build holds only the two
// display bytes and loads with no push-to-talk key; an older build reads the first two bytes of a
// newer file.
struct UserSettings
{
    // 1: a normal window (restored, with caption, sizing border and minimise box); 0: a borderless
    // window covering the monitor.
    uint8_t windowed = 0;
    // 1: no multisampling; 0: a multisampled pixel format is requested.
    uint8_t antialiasingOff = 0;
    // The key that must be held for voice chat to send the microphone: the application's character
    // code of the key (1 to kHighestKey); 0 for none, and voice chat then sends whenever it records.
    uint8_t pushToTalkKey = 0;

    // The highest key code the settings menu captures; a stored code above it reads as none.
    static constexpr uint8_t kHighestKey = 126;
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

    // All settings 0; then, when the file opens, its first three bytes (a one-byte file sets windowed
    // only, a two-byte file leaves no push-to-talk key). A missing or unreadable file leaves all 0
    // and reports nothing.
    void load();
    // Writes the three bytes to a temporary file beside the settings file and renames it over the old one,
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

// The settings as read from the bytes of a settings file: the first three bytes count, missing ones
// stay 0, and a push-to-talk key above UserSettings::kHighestKey is none.
UserSettings decodeUserSettings(const uint8_t* bytes, size_t size);
