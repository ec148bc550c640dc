#include "Presentation/PAnimationTransitionController.h"

#include "Foundation/CrashHandler.h"

#include "framework/FWMain.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"

int main(int argc, char** argv)
{
    installCrashHandler();
    Ruviv::installCoreGLRenderBackEnd();
    // The game's engine classes join before the framework initialises the engine and numbers them.
    PAnimationTransitionController::registerClass();
    Ruviv::PApplication application;
    application.setName("Pim and Lox");
    return Ruviv::FWMain(argc, argv);
}
