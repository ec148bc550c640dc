/*
 * Checks the platform helpers for date text, environment variables, the current directory, user
 * and computer names, and error printing. Most cases probe the edge of the caller's buffer, where
 * the terminator must fit too. Date text and machine names are cut to fit, while environment
 * values and directories are refused whole and leave an empty string. Some tests change
 * process-wide state, the environment or the current directory, and put it back at their end.
 */
#include "base/PPlatform.h"

#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

struct DateTimeCase
{
    int year, month, day, hour, minute, second;
    const char* text;
};

constexpr DateTimeCase kDateTimeCases[] = {
    {2014, 3, 7, 9, 5, 3, "09:05:03 on 07/03/2014"},
    {1999, 12, 31, 23, 59, 59, "23:59:59 on 31/12/1999"},
    {2030, 1, 1, 0, 0, 0, "00:00:00 on 01/01/2030"},
};

// Builds the time from local fields, so the expected texts hold in whatever time zone the test
// runs. The tm struct counts years from 1900 and months from 0, and an isdst of -1 lets mktime
// work out daylight saving itself.
std::time_t localTime(const DateTimeCase& c)
{
    std::tm fields{};
    fields.tm_year = c.year - 1900;
    fields.tm_mon = c.month - 1;
    fields.tm_mday = c.day;
    fields.tm_hour = c.hour;
    fields.tm_min = c.minute;
    fields.tm_sec = c.second;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

TEST(PPlatform, DateTimeTextShowsLocalTimeWithFourDigitYear)
{
    for (const DateTimeCase& c : kDateTimeCases) {
        SCOPED_TRACE(c.text);
        char buffer[64];
        ASSERT_EQ(Ruviv::getDateTimeText(localTime(c), buffer, sizeof(buffer)), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(PPlatform, DateTimeTextIsCutToASmallBuffer)
{
    // Nine bytes hold the eight characters of the time and the terminator, so the cut falls just
    // before " on".
    char buffer[9];
    EXPECT_EQ(Ruviv::getDateTimeText(localTime(kDateTimeCases[0]), buffer, sizeof(buffer)),
              Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_STREQ(buffer, "09:05:03");
    EXPECT_EQ(Ruviv::getDateTimeText(nullptr, 16), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);

    char now[64];
    ASSERT_EQ(Ruviv::getDateTimeText(now, sizeof(now)), Ruviv::PE_RESULT_NO_ERROR);
    // The current time can't be predicted, so only the length of the text is checked, which is 22
    // characters.
    EXPECT_EQ(std::string(now).size(), std::string("hh:mm:ss on dd/mm/yyyy").size()) << now;
}

struct EnvironmentCase
{
    const char* name;
    const char* value; // null: unset
    size_t size;
    Ruviv::PResult result;
    const char* text;
};

// "some value" has 10 characters: a size of 11 just fits it with its terminator, and 10 is
// refused. A variable set to empty text succeeds, unlike one that is unset.
constexpr EnvironmentCase kEnvironmentCases[] = {
    {"RUVIV_TEST_VARIABLE", "some value", 64, Ruviv::PE_RESULT_NO_ERROR, "some value"},
    {"RUVIV_TEST_VARIABLE", "some value", 11, Ruviv::PE_RESULT_NO_ERROR, "some value"},
    {"RUVIV_TEST_VARIABLE", "some value", 10, Ruviv::PE_RESULT_INSUFFICIENT_DATA, ""},
    {"RUVIV_TEST_VARIABLE", "", 1, Ruviv::PE_RESULT_NO_ERROR, ""},
    {"RUVIV_TEST_VARIABLE", nullptr, 64, Ruviv::PE_RESULT_INVALID_ARGUMENT, ""},
    {"", nullptr, 64, Ruviv::PE_RESULT_INVALID_ARGUMENT, ""},
};

TEST(PPlatform, EnvironmentVariableResults)
{
    for (const EnvironmentCase& c : kEnvironmentCases) {
        SCOPED_TRACE(testing::Message()
                     << c.name << "=" << (c.value ? c.value : "(unset)") << " size " << c.size);
        if (c.value != nullptr) {
            ASSERT_EQ(setenv(c.name, c.value, 1), 0);
        } else if (c.name[0] != '\0') {
            // The empty name is left out because unsetenv rejects it with an error.
            ASSERT_EQ(unsetenv(c.name), 0);
        }
        // The old content shows whether a failing call really empties the buffer instead of
        // leaving it untouched.
        char buffer[64] = "stale";
        EXPECT_EQ(Ruviv::getEnvironmentVariable(c.name, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.text);
    }
    char buffer[8];
    EXPECT_EQ(Ruviv::getEnvironmentVariable(nullptr, buffer, sizeof(buffer)),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::getEnvironmentVariable("PATH", nullptr, 8), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    unsetenv("RUVIV_TEST_VARIABLE");
}

TEST(PPlatform, CurrentDirectoryFitsOrIsRefusedWhole)
{
    std::string expected = std::filesystem::current_path().string();
    char buffer[4096];
    ASSERT_EQ(Ruviv::getCurrentDirectory(buffer, sizeof(buffer)), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(buffer, expected);
    // One byte more than the path is the smallest size that works; the call below with exactly the
    // path's length has no room for the terminator.
    ASSERT_EQ(Ruviv::getCurrentDirectory(buffer, expected.size() + 1), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(buffer, expected);

    EXPECT_EQ(Ruviv::getCurrentDirectory(buffer, expected.size()), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Ruviv::getCurrentDirectory(buffer, 0), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(Ruviv::getCurrentDirectory(nullptr, 16), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST(PPlatform, RemovedCurrentDirectoryIsReported)
{
    std::filesystem::path previous = std::filesystem::current_path();
    TestSupport::TempDir temp;
    std::filesystem::path doomed = temp.path() / "doomed";
    std::filesystem::create_directory(doomed);
    // The directory has to be entered before it is removed; the process then sits in a directory
    // that no longer has a path, and reading it fails with ENOENT.
    ASSERT_EQ(chdir(doomed.c_str()), 0);
    std::filesystem::remove(doomed);

    TestSupport::PrintCapture capture;
    char buffer[4096] = "stale";
    EXPECT_EQ(Ruviv::getCurrentDirectory(buffer, sizeof(buffer)), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(capture.text(), "Unable to read the current directory: No such file or directory\n");
    // The current directory belongs to the whole process, so later tests would fail if it stayed
    // on the removed one.
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

using NameFunction = Ruviv::PResult (*)(char*, size_t);

// Both name functions share one signature and one contract, so the same checks run through a
// function pointer.
struct NameCase
{
    const char* what;
    NameFunction function;
};

const NameCase kNameCases[] = {
    {"user name", Ruviv::getUserName},
    {"computer name", Ruviv::getComputerName},
};

TEST(PPlatform, MachineNamesAreCutToTheBuffer)
{
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.what);
        char full[1024];
        ASSERT_EQ(c.function(full, sizeof(full)), Ruviv::PE_RESULT_NO_ERROR);
        std::string name = full;
        // An empty name would make the size() - 1 below wrap around.
        ASSERT_FALSE(name.empty());

        char cut[1024];
        // A buffer of name.size() bytes loses one character to the terminator: a name "root" with
        // size 4 comes back as "roo".
        EXPECT_EQ(c.function(cut, name.size()), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
        EXPECT_EQ(cut, name.substr(0, name.size() - 1));
        EXPECT_EQ(c.function(cut, name.size() + 1), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(cut, name);
        EXPECT_EQ(c.function(nullptr, 16), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    }
}

TEST(PPlatform, PlatformErrorPrintsTheSystemTextAndReturnsUnknownError)
{
    TestSupport::PrintCapture capture;
    EXPECT_EQ(Ruviv::reportPlatformError("Unable to allocate thread", EAGAIN),
              Ruviv::PE_RESULT_UNKNOWN_ERROR);
    // The text after the colon is the system's own message for EAGAIN, and the newline is added by
    // the function.
    EXPECT_EQ(capture.text(), "Unable to allocate thread: Resource temporarily unavailable\n");
}

} // namespace
