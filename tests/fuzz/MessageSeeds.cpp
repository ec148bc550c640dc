#include "MessageCases.h"

#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "%s: cannot write the seed\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

// message_seeds DIR: writes every message of the round-trip table as a received buffer of its
// own into DIR, and one buffer holding all of them back to back.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: message_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool written = true;
    NetworkBuffer all(0x7FFF);
    int index = 0;
    for (const MessageCase& c : messageCases()) {
        const std::unique_ptr<NetworkMessage> message = c.make();
        written &= writeFile(folder / ("state-" + std::to_string(index++) + ".bin"), writtenBytes(*message));
        message->write(all);
    }
    written &= writeFile(folder / "state-all.bin", bytesOf(all));
    return written && !all.hasFailed() ? 0 : 1;
}
