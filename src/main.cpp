#include "framework/FWMain.h"
#include "framework/PApplication.h"

int main(int argc, char** argv)
{
    Ruviv::PApplication application;
    application.setName("Pim and Lox");
    return Ruviv::FWMain(argc, argv);
}
