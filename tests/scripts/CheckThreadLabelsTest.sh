#!/usr/bin/env bash
# The thread-label check passes sources that start no thread and fails, naming the file and line,
# on one that starts a std::thread or runs its body under the watchdog.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
printf '#include <vector>\nTEST(PArray, Grows) {}\n' > "$tree/PArrayTest.cpp"
"$check" "$tree/PArrayTest.cpp"
for body in 'std::thread worker([] {});' 'TestSupport::runWithWatchdog([] {});' 'Ruviv::PThreadPool pool;'; do
    printf '#include <vector>\nTEST(PLock, Waits)\n{\n    %s\n}\n' "$body" > "$tree/PLockTest.cpp"
    if output=$("$check" "$tree/PArrayTest.cpp" "$tree/PLockTest.cpp" 2>&1); then
        echo "the check passed a source that starts threads: $body" >&2
        exit 1
    fi
    grep -q "PLockTest.cpp:4: starts threads" <<< "$output" || {
        echo "the check failed without naming the file and line: $output" >&2
        exit 1
    }
done
echo "ok"
