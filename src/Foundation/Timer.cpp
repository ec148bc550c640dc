#include "Foundation/Timer.h"

void Timer::start()
{
    running = true;
    finished = false;
}
