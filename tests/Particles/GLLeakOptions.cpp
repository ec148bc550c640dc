#include <cstddef>

// The leak checker's tracer walks every thread's dynamic thread-local storage. After the particle GL
// program's many windows the driver's libraries have been loaded and unloaded so often that this walk
// meets a stale entry of the C library and the checker itself dies, however clean the program. Here
// thread-local storage is left out of the walk; what the dynamic loader and SDL keep only there would
// then read as leaked, so those are suppressed for this program alone. The runtime asks while it
// starts, before its checks can run, so the text is put together by hand, unchecked.
extern "C" __attribute__((no_sanitize("address", "undefined"))) const char* __lsan_default_options()
{
    static char options[4096];
    const char* const parts[] = {"use_tls=0:suppressions=", PIMLOX_TEST_DATA_DIR,
                                 "/../Particles/GLLeakSuppressions.txt"};
    size_t length = 0;
    for (const char* part : parts) {
        for (; *part != '\0' && length + 1 < sizeof(options); ++part) {
            options[length++] = *part;
        }
    }
    options[length] = '\0';
    return options;
}
