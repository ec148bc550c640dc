#include "core/PPrint.h"

int main()
{
    Ruviv::printf("pimlox: the engine's core layer is built; the game does not run yet.\n");
    return 0;
}
