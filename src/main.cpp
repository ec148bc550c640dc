#include "Application/PimLoxApp.h"
#include "Networking/NetworkManager.h"
#include "Presentation/PAnimationTransitionController.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleManagerServices.h"
#include "Saves/ProgressServices.h"
#include "Server/ServerSeams.h"

#include "Foundation/CheatDetector.h"

#include "framework/FWMain.h"
#include "framework/PCoreGLRenderBackEnd.h"

int main(int argc, char** argv)
{
    // Built first: its construction installs the crash handler and reads the user settings the window
    // is created with.
    PimLoxApp application;
    CheatDetector::getInstance().setTable(shippedIntegrityTable());
    registerProgressServices();
    registerNetworkManager();
    registerServerSeams();
    // The client world's particle manager, until the client world holds it.
    ParticleManager particles;
    registerParticleServices(particles);
    Ruviv::installCoreGLRenderBackEnd();
    // The game's engine classes join before the framework initialises the engine and numbers them.
    PAnimationTransitionController::registerClass();
    return Ruviv::FWMain(argc, argv);
}
