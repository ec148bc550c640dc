#pragma once

#include "Foundation/BinaryFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A BinaryFile whose read buffer holds a file of the player's Steam cloud storage, so the progress
// reader decodes the cloud copy with the code that reads the local file; and the helpers that ask
// whether a cloud file exists and copy a local file into the cloud. Cloud names are bare file names
// (the local files' names, such as a profile's "Player.sav"). Main thread only.
class SteamFile : public BinaryFile
{
public:
    // The largest cloud file read (the cloud's own limit for one file); a larger one reads as missing.
    static constexpr size_t kMaxFileSize = 100u * 1024u * 1024u;

    // Read: the cloud file's bytes as the read buffer, as many as the cloud read gave; a file that does
    // not exist, is empty, too large or cannot be read leaves no buffer, so the first read fails. Any
    // other mode opens nothing: every write fails.
    SteamFile(const std::string& name, FileMode mode);

    // True when the cloud holds a file of that name.
    static bool exists(const std::string& name);
    // The size of the cloud file of that name in bytes; 0 when there is none.
    static size_t size(const std::string& name);
    // Copies the local file at localPath (relative to the game's root directory, as BinaryFile opens
    // it, or an absolute path such as a save's in the user data folder) into the cloud under cloudName:
    // an n-byte file is stored as the same n bytes (builds before this one added BinaryFile's zero
    // byte, so older cloud copies are one byte longer). False, writing nothing, when the local file
    // cannot be opened or is empty, so the cloud copy stays; otherwise whether the cloud took the bytes.
    static bool upload(const std::string& localPath, const std::string& cloudName);
    // Stores bytes in the cloud under cloudName, the same n bytes. False, writing nothing, when bytes
    // is empty or longer than the cloud can take in one write, so the cloud copy stays; otherwise
    // whether the cloud took the bytes.
    static bool uploadBytes(const std::vector<uint8_t>& bytes, const std::string& cloudName);
};
