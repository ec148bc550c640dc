#pragma once

#include "Foundation/Sha1.h"

#include <string>

// Digests of whole data files for the data-file integrity check. No shared state; any thread.

// The SHA-1 of the raw bytes of the file at path: a relative path lies in the game's root directory,
// an absolute one is taken as it is. A file that cannot be opened or read, or one longer than 16 MiB
// (far beyond any shipped data file), gives 20 zero bytes.
void sha1OfFile(const std::string& path, Sha1::Digest& digest);
// True when both digests hold the same 20 bytes; when either is null, true only when both are.
bool digestsEqual(const Sha1::Digest* a, const Sha1::Digest* b);
