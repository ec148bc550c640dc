#pragma once

#include "base/PPrint.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "core/PSearchPath.h"
#include "framework/PUtilityImages.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// What both COLLADA fuzz targets share: the engine started once with the COLLADA utilities, the TGA
// reader and the classes the conversions make, printing silenced, and a fresh database for every
// input. The search paths and every database's folder are one folder holding only the images of
// the materials fixture, so a file an input names is looked for there and nowhere else, and the
// images of that seed load.
namespace ColladaFuzz {

constexpr const char* kImageNames[] = {"materials-bark.tga", "materials-leaves.tga"};

// The folder as a directory URL: made with its images on the first call, removed at exit.
inline const std::string& imageFolderUrl()
{
    static const std::string url = [] {
        static char folder[] = "/tmp/ruviv_fuzz_Collada.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::abort();
        }
        // Two 2 x 2 true-colour TGA files with alpha, of the names the materials fixture uses.
        const unsigned char image[18 + 16] = {0,  0,   2,  0,   0,  0,   0,  0,  0,   0,   0,  0,
                                              2,  0,   2,  0,   32, 8,   30, 60, 110, 255, 20, 40,
                                              80, 255, 40, 160, 60, 255, 0,  0,  0,   0};
        for (const char* name : kImageNames) {
            FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
            if (file == nullptr || std::fwrite(image, sizeof(image), 1, file) != 1 ||
                std::fclose(file) != 0) {
                std::abort();
            }
        }
        std::atexit([] {
            for (const char* name : kImageNames) {
                (void)std::remove((std::string(folder) + "/" + name).c_str());
            }
            rmdir(folder);
        });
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
    static PUtilityTGA tga;
    registerColladaUtilities();
    if (registerEngineModule(getSceneEngineModule()) != PE_RESULT_NO_ERROR ||
        registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR ||
        Ruviv::initialise() != PE_RESULT_NO_ERROR ||
        PSearchPath::addSearchPath(imageFolderUrl().c_str(), true) != PE_RESULT_NO_ERROR ||
        PSearchPath::addSearchPath(imageFolderUrl().c_str(), false) != PE_RESULT_NO_ERROR) {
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
    if (PDatabase::createDatabase("fuzz", imageFolderUrl().c_str(), id) != PE_RESULT_NO_ERROR) {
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
