// Defaults of the sanitizer runtime for every test program, so a test run straight from ctest or
// the shell behaves as under `make test`: allocation failures return null (tests of out-of-memory
// paths ask for impossible sizes) and leaks are reported.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:detect_leaks=1";
}

// Mesa's software driver (GL tests) keeps allocations for the life of the process, and SDL's WAV
// reader leaks its chunk data when it refuses a damaged file.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\nleak:libgallium\nleak:SDL_LoadWAV_RW\n";
}
