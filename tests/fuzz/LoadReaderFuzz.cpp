#include "ReaderFuzz.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PFileStream.h"
#include "core/PLinkResolver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The folder the input is written to: made once per run, removed when the run ends.
char inputFolderName[] = "/tmp/ruviv_fuzz_Load.XXXXXX";
char inputFileName[sizeof(inputFolderName) + 16];

const char* inputFolder()
{
    static const bool made = [] {
        if (mkdtemp(inputFolderName) == nullptr) {
            std::abort();
        }
        std::snprintf(inputFileName, sizeof(inputFileName), "%s/input.ruvv", inputFolderName);
        std::atexit([] {
            unlink(inputFileName);
            rmdir(inputFolderName);
        });
        return true;
    }();
    return made ? inputFolderName : nullptr;
}

bool writeInput(const char* path, const uint8_t* data, size_t size)
{
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    bool ok = true;
    while (ok && size != 0) {
        const ssize_t written = write(descriptor, data, size);
        ok = written > 0;
        data += ok ? written : 0;
        size -= ok ? static_cast<size_t>(written) : 0;
    }
    return close(descriptor) == 0 && ok;
}

} // namespace

// One input given to the database load as a file read through the engine's file stream: format
// detection with the sizes the file stream knows, the object loop and every class's load (user data,
// binary objects, user attribute lists, nodes) on whatever the readers make of it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::initialiseOnce();
    const std::string directory = std::string("file:") + inputFolder();
    if (!writeInput(inputFileName, data, size)) {
        std::abort();
    }
    uint32_t id = 0;
    if (Ruviv::PDatabase::createDatabase("fuzz", nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
        return 0;
    }
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    {
        Ruviv::PFileStream stream("input.ruvv", directory.c_str(), true);
        (void)database->loadFromStream(&stream);
    }
    database->setLoaded();
    (void)Ruviv::PLinkResolver::resolvePendingLinksOfDatabase(id);
    (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    return 0;
}
