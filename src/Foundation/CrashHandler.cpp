/*
 * Leaves a Steam minidump when the process crashes and forwards Steam's warnings to the log and an
 * alert. CrashHandler builds the dump's comment on the stack and hands it to Steam before asking
 * for the dump.
 */
#include "Foundation/CrashHandler.h"

#include "base/PPrint.h"
#include "crash/Crash.h"
#include "dialog/MessageBox.h"
#include "steam/Steam.h"

#include <cstring>

namespace {

constexpr char kBadgeLevelWarning[] = "[S_API WARN] Player.GetGameBadgeLevels#1(): No match";

// "Revision: " and the build revision in decimal, built without allocating (the crash handler calls it).
void formatRevisionComment(char (&comment)[32])
{
    constexpr char kPrefix[] = "Revision: ";
    char digits[12];
    size_t count = 0;
    // Testing count == 0 gives revision 0 its one digit. Digits come out lowest first, 4601 as 1,
    // 0, 6, 4, and the second loop copies them back to front.
    for (uint32_t value = kBuildRevision; count == 0 || value != 0; value /= 10) {
        digits[count++] = static_cast<char>('0' + value % 10);
    }
    size_t length = sizeof(kPrefix) - 1;
    std::memcpy(comment, kPrefix, length);
    while (count > 0) {
        comment[length++] = digits[--count];
    }
    comment[length] = '\0';
}

} // namespace

void installCrashHandler()
{
    if (!Platform::installCrashHandler(CrashHandler)) {
        Ruviv::printf("The crash handler could not be installed: a crash will leave no report\n");
    }
}

void CrashHandler(uint32_t code, const Platform::CrashInfo* information)
{
    // The alerts go to stderr: a box cannot be shown from inside a signal handler.
    Platform::writeCrashText("Alert\nWriting mindump!\n");
    char comment[32];
    formatRevisionComment(comment);
    // Has to come before the write, or the dump would lack its comment.
    SteamAPI_SetMiniDumpComment(comment);
    SteamAPI_WriteMiniDump(code, information, kBuildRevision);
    Platform::writeCrashText("Alert\nPim and lox crashed! :(\n");
}

void steamWarningHook(int32_t severity, const char* text)
{
    const char* message = text != nullptr ? text : "";
    Ruviv::printf("%s\n", message);
    // Leaves out the terminator, so only the start of the message has to match.
    if (severity >= 1 && std::strncmp(message, kBadgeLevelWarning, sizeof(kBadgeLevelWarning) - 1) != 0) {
        Platform::showAlert(message);
    }
}
