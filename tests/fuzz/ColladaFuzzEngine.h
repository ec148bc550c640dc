#pragma once

#include "base/PPrint.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "core/PSearchPath.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

// What both COLLADA fuzz targets share: the engine started once with the COLLADA utilities and the
// classes the conversions make, printing silenced, and a fresh database for every input. The
// search paths and every database's folder are one empty folder, so a file an input names is
// looked for there and nowhere else.
namespace ColladaFuzz {

// The folder as a directory URL: made on the first call, removed at exit.
inline const std::string& emptyFolderUrl()
{
    static const std::string url = [] {
        static char folder[] = "/tmp/ruviv_fuzz_Collada.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::abort();
        }
        std::atexit([] { rmdir(folder); });
        return std::string("file:") + folder;
    }();
    return url;
}

class Silent final : public Ruviv::PPrintfCallback
{
public:
    void print(const char*) override {}
};

inline void startEngine()
{
    using namespace Ruviv;
    registerColladaUtilities();
    if (registerEngineModule(getSceneEngineModule()) != PE_RESULT_NO_ERROR ||
        registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR ||
        Ruviv::initialise() != PE_RESULT_NO_ERROR ||
        PSearchPath::addSearchPath(emptyFolderUrl().c_str(), true) != PE_RESULT_NO_ERROR ||
        PSearchPath::addSearchPath(emptyFolderUrl().c_str(), false) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    static Silent silent;
    setPrintCallback(&silent);
}

// Runs the load on a new database under its lock, then destroys the database.
template <typename Load> void withDatabase(Load&& load)
{
    using namespace Ruviv;
    uint32_t id = 0;
    if (PDatabase::createDatabase("fuzz", emptyFolderUrl().c_str(), id) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    PDatabase* database = PDatabaseRegistry::getDatabase(id);
    database->getLock().lockExclusive();
    load(database);
    database->getLock().unlockExclusive();
    if (PDatabaseRegistry::removeDatabase(id) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
}

} // namespace ColladaFuzz
