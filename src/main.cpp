#include "base/PError.h"
#include "base/PPrint.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

int main()
{
    Ruviv::PResult result = Ruviv::registerEngineModule(Ruviv::getSceneEngineModule());
    if (result == Ruviv::PE_RESULT_NO_ERROR) {
        result = Ruviv::registerEngineModule(Ruviv::getRenderEngineModule());
    }
    if (result == Ruviv::PE_RESULT_NO_ERROR) {
        result = Ruviv::initialise();
    }
    if (result != Ruviv::PE_RESULT_NO_ERROR) {
        Ruviv::printf("pimlox: the engine could not be initialised: %s\n",
                      Ruviv::PError::getErrorString(result));
        return 1;
    }
    Ruviv::printf("pimlox: engine %s initialised; the game does not run yet.\n", Ruviv::getEngineVersion());
    Ruviv::terminate();
    Ruviv::printf("pimlox: engine terminated.\n");
    return 0;
}
