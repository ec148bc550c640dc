/*
 * Runs work in a forked child and gathers its output, its exit status and its resource use. Both
 * public entry points wrap their work in a function and hand it to one shared routine, which makes
 * the pipes, forks, reads until both pipes close and then waits. The resident memory reader stands
 * apart and looks at the calling process.
 */
#include "support/ChildProcess.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace TestSupport {

namespace {

// Collects both pipes until the child closes them, so a child writing much never blocks.
void drain(int output, int errors, ChildOutcome& outcome)
{
    pollfd pipes[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
    std::string* texts[2] = {&outcome.output, &outcome.errors};
    int open = 2;
    while (open > 0) {
        if (poll(pipes, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe has its descriptor set to -1, which poll skips. A hangup without data
            // also sets revents, and the read then returns 0 and closes the pipe.
            if (pipes[i].fd < 0 || pipes[i].revents == 0) {
                continue;
            }
            char block[4096];
            const ssize_t got = read(pipes[i].fd, block, sizeof(block));
            if (got > 0) {
                texts[i]->append(block, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(pipes[i].fd);
                pipes[i].fd = -1;
                --open;
            }
        }
    }
}

ChildOutcome run(const std::function<void()>& child)
{
    ChildOutcome outcome;
    int output[2];
    int errors[2];
    if (pipe(output) != 0 || pipe(errors) != 0) {
        outcome.exitCode = -1;
        return outcome;
    }
    // Text still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t process = fork();
    if (process == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        close(output[0]);
        close(output[1]);
        close(errors[0]);
        close(errors[1]);
        child();
        // Reached only when child() returns, which for runProgram means that execv failed.
        _exit(127);
    }
    // The parent must drop its write ends, or the reads would never see the end of the output.
    close(output[1]);
    close(errors[1]);
    // Reading comes before waiting: a child stuck on a full pipe would never exit.
    drain(output[0], errors[0], outcome);
    int status = 0;
    rusage usage{};
    while (process > 0 && wait4(process, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // An exit with code 3 gives 3, and a child ended by signal 9 gives -9.
    outcome.exitCode = process < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // Linux reports ru_maxrss in kilobytes.
    outcome.peakResidentBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    outcome.processorSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return outcome;
}

} // namespace

ChildOutcome runInChild(const std::function<int()>& body)
{
    return run([&body] {
        const int code = body();
        // _exit does not flush the stdio buffers, so output of the body would be lost without
        // this.
        std::fflush(nullptr);
        _exit(code);
    });
}

ChildOutcome runProgram(const std::vector<std::string>& arguments)
{
    // The argument list is made before the fork: the child of a process with other threads must not
    // allocate before it execs, since another thread may have held the allocator's lock at the fork.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return run([&argv] { execv(argv[0], argv.data()); });
}

uint64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    // The first two fields count pages, hence the multiplication by the page size. Both stay 0
    // when the file cannot be read.
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace TestSupport
