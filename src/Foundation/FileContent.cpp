#include "Foundation/FileContent.h"

#include "base/PMemory.h"
#include "core/PFileStream.h"

bool readFileContent(const std::string& path, const std::string& directoryUrl, std::vector<uint8_t>& content)
{
    content.clear();
    Ruviv::PFileStream stream(path.c_str(), directoryUrl.c_str(), true);
    size_t size = 0;
    uint8_t* bytes = static_cast<uint8_t*>(stream.readAll(&size, true));
    stream.close();
    if (bytes == nullptr) {
        return false;
    }
    content.assign(bytes, bytes + size);
    Ruviv::PMemory::freeAligned(bytes);
    return true;
}
