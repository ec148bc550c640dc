#include "Application/UserSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// One input as "usersettings.bin": the manager reads it, writes it back and reads its own file again.
// The settings must be the input's first three bytes (missing ones 0, a key beyond the captured ones
// none) every time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/pimlox-fuzz-usersettings-" + std::to_string(getpid()) + ".bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    bool written = std::fwrite(data, 1, size, file) == size;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        return 0;
    }
    const uint8_t windowed = size >= 1 ? data[0] : 0;
    const uint8_t antialiasingOff = size >= 2 ? data[1] : 0;
    const uint8_t key = size >= 3 && data[2] <= UserSettings::kHighestKey ? data[2] : 0;
    const auto matches = [&](UserSettingsManager& manager) {
        const UserSettings& settings = manager.getSettings();
        return settings.windowed == windowed && settings.antialiasingOff == antialiasingOff &&
               settings.pushToTalkKey == key;
    };
    UserSettingsManager manager(path);
    if (!matches(manager)) {
        std::abort();
    }
    manager.save();
    UserSettingsManager reread(path);
    if (!matches(reread)) {
        std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
