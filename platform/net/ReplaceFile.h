#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Platform {

// Writes count bytes to a temporary file beside file (named ".write-" and six random characters,
// locked with flock while it is written)
// and renames it over file only when every byte is written, so readers see the old or the new file
// whole. A durable file is synced before the rename and its folder after it, so it also survives a
// power loss; files rewritten every second that nothing needs after a restart need not be. 0, or the
// errno of the failure (the temporary file is then removed).
int replaceFile(const std::filesystem::path& file, const uint8_t* bytes, size_t count, bool durable);

} // namespace Platform
