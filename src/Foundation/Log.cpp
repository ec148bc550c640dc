/*
 * Appends text lines to one file, opening it anew for each line. Engine prints enter through the
 * callback, are split into lines and join direct calls in write, which hands them to the single
 * instance's writeLine. The play mode is asked again for every line, so writing can stop or resume
 * during a run. The installed source runs while the log's mutex is held, so it must not log
 * anything itself.
 */
#include "Foundation/Log.h"

#include "Foundation/ContentPaths.h"

#include "base/PPrint.h"

#include <atomic>
#include <cstdio>
#include <string_view>

namespace {

std::atomic<Log::PlayModeSource> playModeSource{nullptr};

// Set when the one log is destroyed at process exit.
std::atomic<bool> instanceGone{false};

PlayMode currentPlayMode()
{
    Log::PlayModeSource source = playModeSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : PlayMode{};
}

} // namespace

Log::Log() : Log(getUserDataFilePath(kFileName)) {}

Log::Log(std::string path) : path(std::move(path))
{
    // The parameter hides the member and has been moved from, so only this->path holds the name
    // here.
    if (this->path.empty() || !isWrittenIn(currentPlayMode())) {
        return;
    }
    if (FILE* file = std::fopen(this->path.c_str(), "w")) {
        std::fclose(file);
    }
}

Log::Log(InstanceTag) : Log()
{
    // Marks the shared log alone, so destroying a log made for another file does not silence
    // write.
    isInstance = true;
}

Log::~Log()
{
    if (isInstance) {
        instanceGone.store(true, std::memory_order_release);
    }
}

Log& Log::getInstance()
{
    static Log instance{InstanceTag{}};
    return instance;
}

void Log::write(const std::string& text)
{
    // Statics built before the log are destroyed after it, and the engine's may still print then.
    if (instanceGone.load(std::memory_order_acquire)) {
        return;
    }
    getInstance().writeLine(text);
}

namespace {

class LogPrintCallback final : public Ruviv::PPrintfCallback
{
public:
    void print(const char* text) override
    {
        std::fputs(text, stderr);
        std::fflush(stderr);
        std::string_view rest(text);
        // The text "a\n\nb" is logged as "a" and "b": empty lines are dropped, and a last piece
        // without a line feed still counts as a line.
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            if (!line.empty()) {
                Log::write(std::string(line));
            }
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
};

} // namespace

void Log::takeEnginePrints()
{
    // Never destroyed: statics built before this call are destroyed after it and may still print.
    static LogPrintCallback* const callback = new LogPrintCallback;
    Ruviv::setPrintCallback(callback);
}

void Log::writeLine(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    FILE* file = openForAppend();
    if (file == nullptr) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputc('\n', file);
    std::fclose(file);
}

void Log::setPlayModeSource(PlayModeSource source)
{
    playModeSource.store(source, std::memory_order_release);
}

bool Log::isWrittenIn(const PlayMode& playMode)
{
    return !(playMode.mode == 1 && !playMode.guest);
}

FILE* Log::openForAppend()
{
    if (path.empty() || !isWrittenIn(currentPlayMode())) {
        return nullptr;
    }
    return std::fopen(path.c_str(), "a");
}
