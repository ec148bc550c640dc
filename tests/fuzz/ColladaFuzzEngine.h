#pragma once

#include "base/PPrint.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <cstdlib>

// What both COLLADA fuzz targets share: the engine started once with the COLLADA utilities and the
// classes the conversions make, printing silenced, and a fresh database for every input.
namespace ColladaFuzz {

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
        registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR || Ruviv::initialise() != PE_RESULT_NO_ERROR) {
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
    if (PDatabase::createDatabase("fuzz", nullptr, id) != PE_RESULT_NO_ERROR) {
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
