#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The files behind the local services, shared by the cloud and the stats. Main thread.
namespace Platform {

// $XDG_DATA_HOME/pimlox/<leaf> (an unset, empty or relative XDG_DATA_HOME counts as ~/.local/share);
// empty when no home folder is known.
std::filesystem::path steamDataFolder(const char* leaf);
// PIMLOX_STEAM_QUOTA, else 1 MiB.
uint64_t steamCloudQuota();
// Bytes the cloud files hold now.
uint64_t steamCloudBytesHeld();
// Writes count bytes to a temporary file beside file and renames it over file, so a failure keeps the
// old file; 0, or the error number that stopped it.
int replaceSteamFile(const std::filesystem::path& file, const uint8_t* bytes, size_t count);

} // namespace Platform
