#include "process/Process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Platform {

namespace {

ProcessResult failure(int error)
{
    ProcessResult result;
    result.error = std::strerror(error);
    return result;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        return failure(EINVAL);
    }
    std::vector<char*> vector;
    vector.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        vector.push_back(const_cast<char*>(argument.c_str()));
    }
    vector.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error != 0) {
        return failure(error);
    }
    error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    if (error == 0) {
        error = posix_spawn(&child, vector[0], &actions, nullptr, vector.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return failure(error);
    }

    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        return failure(errno);
    }
    ProcessResult result;
    if (WIFEXITED(status)) {
        result.outcome = ProcessResult::Outcome::Exited;
        result.status = WEXITSTATUS(status);
    } else {
        result.outcome = ProcessResult::Outcome::Signalled;
        result.status = WTERMSIG(status);
    }
    return result;
}

} // namespace Platform
