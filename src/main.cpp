#include "Foundation/CrashHandler.h"

#include "framework/FWMain.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"

int main(int argc, char** argv)
{
    installCrashHandler();
    Ruviv::installCoreGLRenderBackEnd();
    Ruviv::PApplication application;
    application.setName("Pim and Lox");
    return Ruviv::FWMain(argc, argv);
}
