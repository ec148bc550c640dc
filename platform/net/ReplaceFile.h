#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Platform {

// Writes count bytes to a temporary file beside file (named ".write-" and six random characters)
// and renames it over file only when every byte is written, so readers see the old or the new file
// whole. 0, or the errno of the failure (the temporary file is then removed).
int replaceFile(const std::filesystem::path& file, const uint8_t* bytes, size_t count);

} // namespace Platform
