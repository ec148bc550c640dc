/*
 * Measures stretches of time and gathers them into named statistics that can be written out as an
 * HTML page. A ProfileScope runs a Stopwatch for its own lifetime and hands the microseconds to
 * its ProfileEntry as it is destroyed. Entries add themselves to the Profiler's list and take
 * themselves off it, so the list holds plain pointers and owns nothing.
 */
#include "Foundation/Profiler.h"

#include "Foundation/ContentPaths.h"

#include "keyboard/KeyState.h"

#include "base/PPrint.h"
#include "core/PFileStream.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

int64_t readCounter()
{
    return Clock::now().time_since_epoch().count();
}

} // namespace

// The clock's period is a fraction of a second, so its inverse gives ticks per second: a period of
// 1/1000000000 gives 1000000000.
Stopwatch::Stopwatch() : frequency(Clock::period::den / Clock::period::num)
{
    start();
}

// The old stopCount stays, but it is not later than the new start, so the elapsed time reads 0
// until the next stop.
void Stopwatch::start()
{
    startCount = readCounter();
}

void Stopwatch::stop()
{
    stopCount = readCounter();
}

uint64_t Stopwatch::elapsedTicks() const
{
    return stopCount > startCount ? static_cast<uint64_t>(stopCount - startCount) : 0;
}

float Stopwatch::elapsedSeconds() const
{
    return static_cast<float>(static_cast<double>(elapsedTicks()) / static_cast<double>(frequency));
}

uint32_t Stopwatch::elapsedMilliseconds() const
{
    return static_cast<uint32_t>(elapsedTicks() / static_cast<uint64_t>(frequency / 1000));
}

uint32_t Stopwatch::elapsedMicroseconds() const
{
    // Whole seconds and the rest apart, so that long stretches do not overflow the product.
    const uint64_t ticks = elapsedTicks();
    // With 1000000000 ticks per second, 2500000000 ticks give 2 × 1000000 plus 500000 from the
    // rest, 2500000 in all.
    const uint64_t perSecond = static_cast<uint64_t>(frequency);
    return static_cast<uint32_t>(ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond);
}

ProfileEntry::ProfileEntry(const char* name) : name(name)
{
    Profiler::getInstance().addEntry(this);
}

ProfileEntry::~ProfileEntry()
{
    Profiler::getInstance().removeEntry(this);
}

void ProfileEntry::record(uint32_t microseconds)
{
    last = microseconds;
    maximum = std::max(maximum, microseconds);
    // The minimum starts at 10000, so an entry whose measurements are all longer still shows
    // 10000.
    minimum = std::min(minimum, microseconds);
    // The subtraction is signed so that the average can fall. From 100, a measurement of 155 gives
    // 55 / 10 = 5 and so 105; a difference below 10 moves nothing.
    const int64_t step = (static_cast<int64_t>(microseconds) - static_cast<int64_t>(average)) / 10;
    average = static_cast<uint32_t>(static_cast<int64_t>(average) + step);
    cumulative += microseconds;
    // Checked last, so the measurement just taken is cleared with the rest.
    if (Platform::isKeyDown(kResetKey)) {
        reset();
    }
}

void ProfileEntry::reset()
{
    maximum = 0;
    minimum = kInitialMinimum;
    average = 0;
    last = 0;
    cumulative = 0;
}

ProfileScope::~ProfileScope()
{
    stopwatch.stop();
    entry.record(stopwatch.elapsedMicroseconds());
}

void Profiler::removeEntry(ProfileEntry* entry)
{
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
}

void Profiler::resetCumulative()
{
    for (ProfileEntry* entry : entries) {
        entry->resetCumulative();
    }
}

std::string Profiler::buildReport() const
{
    std::string html =
        "<html><head><title>Profile Data</title><meta http-equiv='refresh' content='0.5' ></head>"
        "<body><table border='1'><tr><th>Name</th><th>Min</th><th>Max</th><th>Avg</th>"
        "<th>Cumulative</th></tr>";
    for (const ProfileEntry* entry : entries) {
        html += "<tr><td>";
        html += entry->getName();
        html += "</td><td>" + std::to_string(entry->getMinimum());
        html += "</td><td>" + std::to_string(entry->getMaximum());
        html += "</td><td>" + std::to_string(entry->getAverage());
        html += "</td><td>" + std::to_string(entry->getCumulative() / 60);
        html += "</td></tr>";
    }
    html += "</table></body></html>";
    return html;
}

bool Profiler::writeReport() const
{
    const std::string folder = getUserDataDirectory();
    if (folder.empty()) {
        return false;
    }
    const std::string html = buildReport();
    Ruviv::PFileStream stream(kReportFileName, ("file:" + folder).c_str(), false);
    // The tests run in order and stop at the first failure; a failing close counts as a failed
    // report too.
    if (!stream.isOpen() || !stream.write(html.data(), html.size()) || !stream.close()) {
        Ruviv::printf("%s/%s: the profile report could not be written\n", folder.c_str(), kReportFileName);
        return false;
    }
    return true;
}
