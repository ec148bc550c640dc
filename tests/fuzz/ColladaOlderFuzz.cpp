#include "base/PPrint.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "collada/loader/PColladaLoader.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace Ruviv;

class Silent final : public PPrintfCallback
{
public:
    void print(const char*) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    registerColladaUtilities();
    if (registerEngineModule(getSceneEngineModule()) != PE_RESULT_NO_ERROR ||
        registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR || Ruviv::initialise() != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    static Silent silent;
    setPrintCallback(&silent);
    return 0;
}

// The older reader's parse function over the bytes, into a database of its own each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t id = 0;
    if (PDatabase::createDatabase("fuzz", nullptr, id) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    PDatabase* database = PDatabaseRegistry::getDatabase(id);
    PBufferStream stream(data, size);
    database->getLock().lockExclusive();
    (void)colladaParse(&stream, database);
    database->getLock().unlockExclusive();
    if (PDatabaseRegistry::removeDatabase(id) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    return 0;
}
