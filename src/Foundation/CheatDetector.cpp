/*
 * Hashes game files and compares them with a table of expected digests, either for one file on
 * request or for the whole table on a background thread. Both ways end in reportMismatch, which
 * stores the first bad path under a mutex; update later picks it up and shows the dialog.
 */
#include "Foundation/CheatDetector.h"

#include "Foundation/FileDigest.h"
#include "Foundation/GameAssert.h"
#include "Foundation/Localization.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/StringUtils.h"
#include "Foundation/Thread.h"

namespace {

void runCheck(void* detector)
{
    static_cast<CheatDetector*>(detector)->checkAllFiles();
}

} // namespace

bool CheatDetector::checkFile(const std::string& path)
{
    Sha1::Digest digest{};
    sha1OfFile(path, digest);
    if (digestsEqual(&digest, findExpectedDigest(path))) {
        return true;
    }
    reportMismatch(true, path);
    return false;
}

const Sha1::Digest* CheatDetector::findExpectedDigest(const std::string& path) const
{
    for (const IntegrityRow& row : table) {
        if (path == row.path) {
            return &row.digest;
        }
    }
    return nullptr;
}

void CheatDetector::startCheckThread()
{
    GAME_ASSERT(threadHandle == 0);
    threadHandle = createThread(runCheck, this, 0);
}

void CheatDetector::checkAllFiles()
{
    for (const IntegrityRow& row : table) {
        // Cancellation is noticed only between files, so a join may wait until the current one is
        // hashed.
        if (isThreadCancelRequested()) {
            return;
        }
        Sha1::Digest digest{};
        sha1OfFile(row.path, digest);
        reportMismatch(!digestsEqual(&digest, &row.digest), row.path);
    }
}

void CheatDetector::joinCheckThread(bool cancel)
{
    if (threadHandle == 0) {
        return;
    }
    if (cancel) {
        cancelThread(threadHandle);
    }
    static_cast<void>(joinThread(threadHandle));
    // Clearing the handle lets startCheckThread pass its assertion again.
    threadHandle = 0;
}

void CheatDetector::reportMismatch(bool mismatch, const std::string& path)
{
    if (!mismatch) {
        return;
    }
    // Test and update share one lock, so two threads reporting at once leave a single message.
    std::lock_guard<std::mutex> lock(mutex);
    if (dataModified.load()) {
        return;
    }
    dataModified.store(true);
    messagePending = true;
    pendingPath = path;
}

void CheatDetector::update(float)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!messagePending) {
        return;
    }
    // Shown once only: dataModified stays set, so reportMismatch never raises this flag again.
    messagePending = false;
    Log::write("data check: " + pendingPath + " is not as shipped");
    std::wstring message = replaceAll(localize(kMessageKey), L"<FILE>", fromUtf8(pendingPath));
    saveServices().showDialogText(message, kDialogType, nullptr, "");
}
