#include "crash/Crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Everything on the crash path runs inside a signal handler: no allocation, no stdio, no locks. Texts
// are built in fixed buffers and written with write(2); the environment is read with getenv, which
// only walks it. backtrace is called once at installation so it has loaded what it needs before a
// crash.

namespace Platform {

namespace {

constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathSize = 4096;
constexpr size_t kReportSize = 2048;
constexpr int kBacktraceFrames = 64;
constexpr int kNameAttempts = 100;
// Large enough for the translator's and the report's frames also under the sanitizers.
constexpr size_t kAlternateStackSize = 256 * 1024;

alignas(64) char alternateStack[kAlternateStackSize];
std::atomic<CrashTranslator> installedTranslator{nullptr};
std::atomic<bool> handlingCrash{false};

// Text built in a caller's fixed buffer; what does not fit is cut and marks the text cut.
class FixedText
{
public:
    FixedText(char* buffer, size_t capacity) : buffer(buffer), capacity(capacity) { buffer[0] = '\0'; }

    void add(const char* text)
    {
        for (; text != nullptr && *text != '\0'; ++text) {
            if (length + 1 >= capacity) {
                cut = true;
                return;
            }
            buffer[length++] = *text;
            buffer[length] = '\0';
        }
    }

    void addNumber(uint64_t value, unsigned base)
    {
        char digits[24];
        size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        char reversed[24];
        for (size_t i = 0; i < count; ++i) {
            reversed[i] = digits[count - 1 - i];
        }
        reversed[count] = '\0';
        add(reversed);
    }

    void addSigned(int64_t value)
    {
        if (value < 0) {
            add("-");
            addNumber(static_cast<uint64_t>(-(value + 1)) + 1, 10);
        } else {
            addNumber(static_cast<uint64_t>(value), 10);
        }
    }

    const char* text() const { return buffer; }
    char* data() { return buffer; }
    size_t size() const { return length; }
    bool isCut() const { return cut; }
    // Back to the first keep characters.
    void truncate(size_t keep)
    {
        length = keep < length ? keep : length;
        buffer[length] = '\0';
    }

private:
    char* buffer;
    size_t capacity;
    size_t length = 0;
    bool cut = false;
};

bool writeAll(int descriptor, const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Creates every missing folder of path (a folder path without a final '/').
bool makeFolders(char* path)
{
    for (char* at = path + 1;; ++at) {
        if (*at == '/' || *at == '\0') {
            char kept = *at;
            *at = '\0';
            bool made = ::mkdir(path, 0700) == 0 || errno == EEXIST;
            *at = kept;
            if (!made) {
                return false;
            }
            if (kept == '\0') {
                return true;
            }
        }
    }
}

// The crash folder, created; false when no folder is known or it cannot be made.
bool crashFolder(FixedText& folder)
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        folder.add(dataHome);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            return false;
        }
        folder.add(home);
        folder.add("/.local/share");
    }
    folder.add("/pimlox/crashes");
    return !folder.isCut() && makeFolders(folder.data());
}

// A new report file in folder, opened for writing; its path is left in path. -1 when none could be made.
int createReportFile(const char* folder, FixedText& path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path.truncate(0);
        path.add(folder);
        path.add("/crash-");
        path.addNumber(static_cast<uint64_t>(std::time(nullptr)), 10);
        path.add("-");
        path.addNumber(static_cast<uint64_t>(::getpid()), 10);
        if (attempt > 0) {
            path.add("-");
            path.addNumber(static_cast<uint64_t>(attempt), 10);
        }
        path.add(".txt");
        if (path.isCut()) {
            return -1;
        }
        int descriptor = ::open(path.text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

void describeCrash(FixedText& report, const CrashInfo* information, const char* comment, uint32_t buildId)
{
    CrashInfo none;
    const CrashInfo& crash = information != nullptr ? *information : none;
    report.add("Crash report\nSignal: ");
    report.add(getCrashSignalName(crash.signalNumber));
    report.add(" (");
    report.addSigned(crash.signalNumber);
    report.add(")\nCode: ");
    report.addSigned(crash.signalCode);
    report.add("\nAddress: 0x");
    report.addNumber(reinterpret_cast<uintptr_t>(crash.faultAddress), 16);
    report.add("\nProcess: ");
    report.addNumber(static_cast<uint64_t>(::getpid()), 10);
    report.add("\nBuild: ");
    report.addNumber(buildId, 10);
    report.add("\nComment: ");
    report.add(comment);
    report.add("\nBacktrace:\n");
}

void handleCrash(int signalNumber, siginfo_t* signal, void*)
{
    if (!handlingCrash.exchange(true)) {
        CrashInfo crash;
        crash.signalNumber = signalNumber;
        if (signal != nullptr) {
            crash.signalCode = signal->si_code;
            // Only the kernel's own reports of a fault carry an address (si_code above 0); the same
            // field of a signal sent by a process holds its sender.
            bool fault = signalNumber != SIGABRT && signal->si_code > 0;
            crash.faultAddress = fault ? signal->si_addr : nullptr;
        }
        if (CrashTranslator translator = installedTranslator.load()) {
            translator(static_cast<uint32_t>(signalNumber), &crash);
        } else {
            writeCrashReport(&crash, nullptr, 0);
        }
    }
    // The handler was reset to the default action on entry; the signal stays blocked until the
    // handler returns, and then ends the process.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace

bool installCrashHandler(CrashTranslator translator)
{
    installedTranslator.store(translator);
    void* warmUp[1];
    backtrace(warmUp, 1);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    bool installed = ::sigaltstack(&stack, nullptr) == 0;

    struct sigaction action
    {
    };
    action.sa_sigaction = handleCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kHandledSignals) {
        installed = ::sigaction(signalNumber, &action, nullptr) == 0 && installed;
    }
    return installed;
}

bool writeCrashReport(const CrashInfo* information, const char* comment, uint32_t buildId)
{
    char folderBuffer[kPathSize];
    char pathBuffer[kPathSize];
    char reportBuffer[kReportSize];
    FixedText folder(folderBuffer, sizeof(folderBuffer));
    FixedText path(pathBuffer, sizeof(pathBuffer));
    int descriptor = crashFolder(folder) ? createReportFile(folder.text(), path) : -1;
    if (descriptor < 0) {
        writeCrashText("The crash report could not be written: no user data folder can take it\n");
        return false;
    }
    FixedText report(reportBuffer, sizeof(reportBuffer));
    describeCrash(report, information, comment, buildId);
    bool written = writeAll(descriptor, report.text(), report.size());
    void* frames[kBacktraceFrames];
    int count = backtrace(frames, kBacktraceFrames);
    backtrace_symbols_fd(frames, count, descriptor);
    written = ::close(descriptor) == 0 && written;

    char lineBuffer[kPathSize + 64];
    FixedText line(lineBuffer, sizeof(lineBuffer));
    line.add(written ? "Crash report written to " : "The crash report could not be written completely: ");
    line.add(path.text());
    line.add("\n");
    writeCrashText(line.text());
    return written;
}

void writeCrashText(const char* text)
{
    if (text != nullptr) {
        writeAll(STDERR_FILENO, text, std::strlen(text));
    }
}

const char* getCrashSignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

} // namespace Platform
