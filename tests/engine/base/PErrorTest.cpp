/*
 * Checks the text for result codes, the error report with its source position and callback, and
 * the print functions with the assertion that writes through them. The location and both callbacks
 * stay in force between calls, so each test sets what it depends on and leaves the defaults behind
 * for the next.
 */
#include "base/PError.h"
#include "base/PPrint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ErrorStringCase
{
    int32_t code;
    const char* text;
};

// 27 lies just past the last code with a text of its own here and reads the same as 1000, while a
// negative code gets a different text.
constexpr ErrorStringCase kErrorStringCases[] = {
    {0, "No Error"},
    {13, "Application is out of memory"},
    {18, "An object with the same name already exists in this database"},
    {26, "A RuvivStationDLL command has failed to carry out its task. (Database lock, Ruviv function, NULL "
         "pointers)."},
    {27, "PError::getErrorString: Result ID out of known result range"},
    {1000, "PError::getErrorString: Result ID out of known result range"},
    {-1, "UNKNOWN"},
};

TEST(PError, ErrorStringsByCode)
{
    for (const ErrorStringCase& c : kErrorStringCases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_STREQ(Ruviv::PError::getErrorString(c.code), c.text);
    }
}

int lastCallbackLine = -1;

int recordingCallback(const char*, const char*, int line, const char*)
{
    lastCallbackLine = line;
    // A value that cannot be mistaken for the length of the one-character message reported below.
    return 77;
}

TEST(PError, ReportPrefixesSourcePositionOnlyWithALine)
{
    Ruviv::PError::setLocation(nullptr, 0, nullptr);
    int length = Ruviv::PError::report("bad %s", "thing");
    EXPECT_EQ(Ruviv::PError::getLastErrorText(), "bad thing");
    // Without a callback the result is the length of the text: "bad thing" has 9 characters.
    EXPECT_EQ(length, 9);

    Ruviv::PError::setLocation("db.cpp", 12, nullptr);
    (void)Ruviv::PError::report("value %d", 5);
    // A null function name is written as "unknown".
    EXPECT_EQ(Ruviv::PError::getLastErrorText(), "db.cpp(12): unknown: value 5");

    Ruviv::PError::setErrorCallback(recordingCallback);
    EXPECT_EQ(Ruviv::PError::report("x"), 77);
    EXPECT_EQ(lastCallbackLine, 12);
    Ruviv::PError::setErrorCallback(nullptr);
    Ruviv::PError::setLocation(nullptr, 0, nullptr);
}

TEST(PError, ReportCutsLongText)
{
    Ruviv::PError::setLocation(nullptr, 0, nullptr);
    std::string longText(5000, 'a');
    (void)Ruviv::PError::report("%s", longText.c_str());
    // 2047 characters and the terminator make 2048 bytes; longer text is cut, not refused.
    EXPECT_EQ(Ruviv::PError::getLastErrorText().size(), 2047u);
}

class CapturingCallback final : public Ruviv::PPrintfCallback
{
public:
    // Appends, because the test below collects the output of two separate calls.
    void print(const char* text) override { captured += text; }
    std::string captured;
};

TEST(PPrint, PrintAndAssertionGoThroughTheCallback)
{
    CapturingCallback capture;
    Ruviv::setPrintCallback(&capture);
    Ruviv::printf("%d-%s", 4, "x");
    // A failed assertion only prints and comes back, so the lines after it still run. "4-x" ended
    // without a newline, which is why the file name follows it directly.
    RUVIV_ASSERT(1 + 1 == 3, "sum was %d", 2);
    // The capture object lives on this stack frame, so it has to be taken out before the test
    // returns.
    Ruviv::resetPrintCallback();
    EXPECT_EQ(Ruviv::getPrintCallback() == &capture, false);

    std::string expectedPrefix = std::string("4-x") + __FILE__;
    EXPECT_EQ(capture.captured.rfind(expectedPrefix, 0), 0u) << capture.captured;
    EXPECT_NE(capture.captured.find(") : Assertion failed : sum was 2\n"), std::string::npos) << capture.captured;
}

TEST(PPrint, PrintCutsAtTheBufferSize)
{
    CapturingCallback capture;
    Ruviv::setPrintCallback(&capture);
    std::string longText(Ruviv::kPrintBufferSize + 100, 'b');
    Ruviv::printf("%s", longText.c_str());
    Ruviv::resetPrintCallback();
    EXPECT_EQ(capture.captured.size(), Ruviv::kPrintBufferSize - 1);
}

} // namespace
