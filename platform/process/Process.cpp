#include "process/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

ProcessResult failure(int error)
{
    ProcessResult result;
    result.error = std::strerror(error);
    return result;
}

// Starts the program of arguments[0] as runProcess describes; 0 with its id in child, else the error
// number.
int spawnProgram(const std::vector<std::string>& arguments, pid_t& child)
{
    if (arguments.empty()) {
        return EINVAL;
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
        return error;
    }
    posix_spawnattr_t attributes;
    error = posix_spawnattr_init(&attributes);
    if (error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    // The program starts with no signal blocked and every signal at its default action, whatever the
    // calling thread blocks or the game ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0) {
        error = posix_spawnattr_setsigmask(&attributes, &none);
    }
    if (error == 0) {
        error = posix_spawnattr_setsigdefault(&attributes, &all);
    }
    if (error == 0) {
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    if (error == 0) {
        error = posix_spawn(&child, vector[0], &actions, &attributes, vector.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Marks every open file above standard error to close when the process is replaced, so the new
// program does not inherit the old one's sockets, devices and files.
void closeOthersOnReplace()
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return;
    }
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) {
            continue;
        }
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0) {
            (void)fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
        }
    }
    closedir(folder);
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& arguments)
{
    pid_t child = 0;
    const int error = spawnProgram(arguments, child);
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

bool startProcess(const std::vector<std::string>& arguments, std::string& error)
{
    pid_t child = 0;
    const int failed = spawnProgram(arguments, child);
    if (failed != 0) {
        error = std::strerror(failed);
        return false;
    }
    error.clear();
    return true;
}

bool replaceProcess(const std::vector<std::string>& arguments, std::string& error)
{
    if (arguments.empty()) {
        error = std::strerror(EINVAL);
        return false;
    }
    std::vector<char*> vector;
    vector.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        vector.push_back(const_cast<char*>(argument.c_str()));
    }
    vector.push_back(nullptr);
    closeOthersOnReplace();
    // The new program starts with no signal blocked, whatever this thread blocks; the old mask comes
    // back when the replacement fails.
    sigset_t none;
    sigset_t old;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, &old);
    execve(vector[0], vector.data(), environ);
    const int failed = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    error = std::strerror(failed);
    return false;
}

} // namespace Platform
