#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// How a child process ended: its exit code (minus the signal number when a signal ended it), its
// peak resident memory and the processor time it used (user and system) as the kernel counts them
// (getrusage of the child), and what it wrote to its standard output and standard error.
struct ChildOutcome
{
    int exitCode = 0;
    uint64_t peakResidentBytes = 0;
    double processorSeconds = 0.0;
    std::string output;
    std::string errors;
};

// Runs `body` in a forked child whose standard output and error are captured; its result is the
// exit code. The child shares this process's memory as it was at the fork, so its peak includes
// what this process held then (residentBytes before the call).
ChildOutcome runInChild(const std::function<int()>& body);
// Runs a program (arguments[0] is its path) the same way.
ChildOutcome runProgram(const std::vector<std::string>& arguments);
// The resident memory of this process now.
uint64_t residentBytes();

} // namespace TestSupport
