#include "Application/PimLoxApp.h"
#include "Presentation/PAnimationTransitionController.h"
#include "Saves/ProgressServices.h"
#include "Leaderboards/LeaderboardServices.h"

#include "framework/FWMain.h"
#include "framework/PCoreGLRenderBackEnd.h"

int main(int argc, char** argv)
{
    // Built first: its construction installs the crash handler and reads the user settings the window
    // is created with.
    PimLoxApp application;
    registerProgressServices();
    registerLeaderboardServices();
    Ruviv::installCoreGLRenderBackEnd();
    // The game's engine classes join before the framework initialises the engine and numbers them.
    PAnimationTransitionController::registerClass();
    return Ruviv::FWMain(argc, argv);
}
