#pragma once

#include "Foundation/Singleton.h"

#include <cstdint>
#include <string>
#include <vector>

// Developer tools for measuring where time goes: stopwatches, named profile entries fed by scoped
// measurements, and an HTML report of the entries. Main thread only; nothing here locks.

// Measures one stretch between start and stop on the steady clock.
class Stopwatch
{
public:
    // Reads the clock's tick rate and starts.
    Stopwatch();
    void start();
    void stop();
    // The time from start to stop; 0 when stop came first. Milliseconds and microseconds are
    // truncated and kept to their low 32 bits.
    float elapsedSeconds() const;
    uint32_t elapsedMilliseconds() const;
    uint32_t elapsedMicroseconds() const;

private:
    uint64_t elapsedTicks() const;

    int64_t frequency;
    int64_t startCount = 0;
    int64_t stopCount = 0;
};

// Statistics of one measured stretch, in microseconds. Entries enter the profiler's list as they are
// built (usually as function-local statics) and leave it when destroyed.
class ProfileEntry
{
public:
    static constexpr uint32_t kInitialMinimum = 10000;
    // Holding this key (Z) while a measurement is recorded clears the entry.
    static constexpr int kResetKey = 90;

    // name is kept, not copied: a text that outlives the entry.
    explicit ProfileEntry(const char* name);
    ~ProfileEntry();
    ProfileEntry(const ProfileEntry&) = delete;
    ProfileEntry& operator=(const ProfileEntry&) = delete;

    // Takes one measurement: last, maximum and minimum; average moves a tenth of the way to it (in
    // integers, truncating toward zero); cumulative adds it (wrapping at 2^32).
    void record(uint32_t microseconds);
    // Maximum 0, minimum 10000, the rest 0.
    void reset();
    void resetCumulative() { cumulative = 0; }

    const char* getName() const { return name; }
    uint32_t getMaximum() const { return maximum; }
    uint32_t getMinimum() const { return minimum; }
    uint32_t getAverage() const { return average; }
    uint32_t getLast() const { return last; }
    uint32_t getCumulative() const { return cumulative; }

private:
    uint32_t maximum = 0;
    uint32_t minimum = kInitialMinimum;
    uint32_t average = 0;
    uint32_t last = 0;
    uint32_t cumulative = 0;
    const char* name;
};

// Times its own lifetime into an entry.
class ProfileScope
{
public:
    explicit ProfileScope(ProfileEntry& entry) : entry(entry) { stopwatch.start(); }
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    Stopwatch stopwatch;
    ProfileEntry& entry;
};

// Every live profile entry in construction order, and their report.
class Profiler : public Singleton<Profiler>
{
public:
    static constexpr const char* kReportFileName = "profiledata.html";

    void addEntry(ProfileEntry* entry) { entries.push_back(entry); }
    void removeEntry(ProfileEntry* entry);
    const std::vector<ProfileEntry*>& getEntries() const { return entries; }
    void resetCumulative();

    // The report: one HTML table row per entry (name, minimum, maximum, average, cumulative / 60),
    // made for a browser that reloads it twice a second.
    std::string buildReport() const;
    // Writes the report to "profiledata.html" in the user data folder; false (after a diagnostic)
    // when it could not be written, and an older report is then kept.
    bool writeReport() const;

private:
    friend class Singleton<Profiler>;
    Profiler() = default;

    std::vector<ProfileEntry*> entries;
};
