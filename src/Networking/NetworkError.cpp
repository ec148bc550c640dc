#include "Networking/NetworkError.h"

#include "Foundation/Localization.h"

#include <map>

namespace {

constexpr int32_t kBackEndCode = 6;

const std::map<int32_t, std::string>& codeKeys()
{
    static const std::map<int32_t, std::string> keys = {
        {1, "InternalError_OtherPlayerLeftTheGame"},
        {2, "InternalError_NotSignedIn"},
        {3, "InternalError_UserCancelledInvite"},
        {4, "InternalError_PlatformInitializationFailed"},
        {5, "Internal_CheatsDetected"},
        {6, "PhotonError_Generic"},
        {7, "PlatformError_Generic"},
    };
    return keys;
}

// The back-end's error numbers that have texts of their own.
const std::map<int32_t, std::string>& subCodeKeys()
{
    static const std::map<int32_t, std::string> keys = {
        {32766, "PhotonError_GameIdAlreadyExists"},
        {32765, "PhotonError_GameFull"},
        {32764, "PhotonError_GameClosed"},
        {32762, "PhotonError_ServerFull"},
        {32758, "PhotonError_GameClosed"},
    };
    return keys;
}

std::string keyOf(const std::map<int32_t, std::string>& table, int32_t number)
{
    const auto found = table.find(number);
    return found != table.end() ? found->second : std::string();
}

} // namespace

NetworkError::NetworkError(int32_t code, int32_t subCode) : code(code), subCode(subCode)
{
    if (code == kBackEndCode) {
        key = keyOf(subCodeKeys(), subCode);
    }
    if (key.empty()) {
        key = keyOf(codeKeys(), code);
    }
}

std::wstring NetworkError::getText() const
{
    // Looked up when shown: the network manager holds an error from before the localisation table
    // loads, and a text made then would be the bare keys.
    return localize("NetworkError_Header") + L"\n" + (key.empty() ? std::wstring() : localize(key));
}
