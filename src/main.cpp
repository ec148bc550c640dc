#include "Application/PimLoxApp.h"
#include "Saves/ProgressServices.h"
#include "Server/ServerSeams.h"

#include "framework/FWMain.h"
#include "framework/PCoreGLRenderBackEnd.h"

int main(int argc, char** argv)
{
    // Built first: its construction installs the crash handler and reads the user settings the window
    // is created with.
    PimLoxApp application;
    registerProgressServices();
    registerServerSeams();
    Ruviv::installCoreGLRenderBackEnd();
    return Ruviv::FWMain(argc, argv);
}
