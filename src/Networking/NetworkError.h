#pragma once

#include <cstdint>
#include <string>

// What went wrong in online play, with the localised text the player is shown. code 0 means none;
// subCode is the back-end's own code, used by code 6 (a failed task or a reported client error).
// Copied by value.
class NetworkError
{
public:
    NetworkError() : NetworkError(0, 0) {}
    // Finds the key of the code (for code 6 the sub-code's key when it has one).
    NetworkError(int32_t code, int32_t subCode);

    int32_t getCode() const { return code; }
    int32_t getSubCode() const { return subCode; }
    // The localised header, a newline and the localised text of the key, looked up now.
    std::wstring getText() const;
    const std::string& getKey() const { return key; }

private:
    int32_t code;
    int32_t subCode;
    std::string key;
};
