// The leak checker's tracer walks every thread's dynamic thread-local storage. After the particle GL
// program's many windows the driver's libraries have been loaded and unloaded so often that this walk
// meets a stale entry of the C library and the checker itself dies, however clean the program. Here
// thread-local storage is left out of the walk; what the dynamic loader and SDL keep only there would
// then read as leaked, so those are suppressed for this program alone.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0:suppressions=" PIMLOX_TEST_DATA_DIR "/../Particles/GLLeakSuppressions.txt";
}
