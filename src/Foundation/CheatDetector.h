#pragma once

#include "Foundation/Sha1.h"
#include "Foundation/Singleton.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

// One row of the data-file integrity table: a file of the game root (forward slashes, spelt as the
// loaders spell it) and the SHA-1 of its raw bytes as shipped.
struct IntegrityRow
{
    const char* path = "";
    Sha1::Digest digest{};
};

// The table made from the shipped content at build time; defined by the generated source that the
// program links, and registered by main with setTable.
std::span<const IntegrityRow> shippedIntegrityTable();

// The data-file integrity check: compares guarded files with the integrity table when a loader reads
// one (checkFile) and once for the whole table on a background thread started at start-up. The first
// mismatch of a run (a changed or missing file, or a checked file the table lacks) marks the data as
// modified for good and leaves a "CRC check failed" message that the main thread shows in the next
// frame. It never stops a load. checkFile, checkAllFiles, reportMismatch and isDataModified: any
// thread; update, startCheckThread and joinCheckThread: main thread; setTable before any check.
class CheatDetector : public Singleton<CheatDetector>
{
public:
    // The localisation key of the message; "<FILE>" in its text stands for the path.
    static constexpr char kMessageKey[] = "CRC check failed";
    // The dialog type of the message.
    static constexpr int32_t kDialogType = 8;

    // rows must outlive the detector (the program's table is constant data).
    explicit CheatDetector(std::span<const IntegrityRow> rows = {}) : table(rows) {}
    ~CheatDetector() override = default;

    // The table the checks compare with; main registers the shipped one before start-up.
    void setTable(std::span<const IntegrityRow> rows) { table = rows; }

    // True when the file's digest equals the table's digest for path; otherwise reports the mismatch
    // and returns false.
    bool checkFile(const std::string& path);
    // The digest of the first row whose path equals path byte for byte, or null.
    const Sha1::Digest* findExpectedDigest(const std::string& path) const;
    // Starts checkAllFiles on a thread of its own; once per run.
    void startCheckThread();
    // Checks every row in table order; stops early when its thread is asked to cancel.
    void checkAllFiles();
    // Waits for the check thread to end, first asking it to stop when cancel is set (shutdown does);
    // nothing when none runs. A later application of the same process may start the check again.
    void joinCheckThread(bool cancel);
    // On the first mismatch of the run: marks the data modified and keeps path for the message.
    void reportMismatch(bool mismatch, const std::string& path);
    // Shows a pending message in the dialog popup (through the save services). Main thread.
    void update(float frameTime);
    bool isDataModified() const { return dataModified.load(); }

private:
    std::span<const IntegrityRow> table;
    int threadHandle = 0;
    // Guards the pending flag and the pending path; dataModified is written under it too.
    std::mutex mutex;
    bool messagePending = false;
    std::atomic<bool> dataModified{false};
    // The path of the first mismatch; the message is built from it on the main thread, since the
    // localisation table is main-thread only.
    std::string pendingPath;
};
