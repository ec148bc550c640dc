#!/usr/bin/env bash
# Fails when a test source that starts threads is not among the sources whose tests carry the CTest
# label `threads` (the THREADS list of pimlox_add_tests), naming the file and the line that gave it
# away. The arguments are the test program's other sources; the words looked for are the ways our
# tests start a thread: the standard and POSIX threads, the engine's threads, thread pools and
# loading threads, the game's threads, and the watchdog that runs a test body on a thread of its own.
#
# Usage: check-thread-labels.sh <source>...
set -euo pipefail
pattern='std::(j?thread|async)\b|pthread_create|\bPThread|LoadingThreads|Foundation/(DataLoadThread|Thread)\.h|runWithWatchdog'
status=0
for source in "$@"; do
    if found=$(grep -nE "$pattern" "$source" | head -1); then
        echo "$source:${found%%:*}: starts threads but is not listed under THREADS: ${found#*:}" >&2
        status=1
    fi
done
exit $status
