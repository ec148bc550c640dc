/*
 * Builds the world in a fixed order: user data folder, class registration, engine start, one
 * database per layer, and last the client, which receives the database ids in layer order.
 */
#include "ClientWorldFuzz.h"

#include "Client/Client.h"
#include "Client/ClientSeams.h"
#include "Presentation/PAnimationTransitionController.h"

#include "core/PDatabase.h"
#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string userData;

void removeUserData()
{
    // With an error code, remove_all reports a failed deletion instead of throwing out of an exit
    // handler.
    std::error_code error;
    std::filesystem::remove_all(userData, error);
}

} // namespace

void startFuzzClientWorld(const char* tag, size_t layers)
{
    userData =
        (std::filesystem::temp_directory_path() / (std::string("pimlox-fuzz-") + tag + "-XXXXXX")).string();
    if (mkdtemp(userData.data()) == nullptr) {
        std::abort();
    }
    std::atexit(removeUserData);
    setenv("XDG_DATA_HOME", userData.c_str(), 1);
    Ruviv::registerFrameworkUtilities();
    PAnimationTransitionController::registerClass();
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::abort();
    }
    std::vector<uint32_t> databases;
    for (size_t i = 0; i < layers; ++i) {
        uint32_t id = 0;
        // With the tag "fuzzClient" and two layers, the databases are named fuzzClient0 and
        // fuzzClient1.
        const std::string name = tag + std::to_string(i);
        if (Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
        databases.push_back(id);
    }
    registerClientSeams();
    Client::getInstance().init(databases, 1, nullptr);
}
