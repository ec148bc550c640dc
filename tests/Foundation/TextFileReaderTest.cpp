/*
 * Checks how TextFileReader cuts text held in memory into lines and CSV fields, and when it
 * reports the end. The reader keeps a position and a lower-case setting: each read moves the
 * position on, rewind puts it back to the start, and the setting stays in force across a rewind.
 */
#include "Foundation/TextFileReader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Reads = std::vector<std::pair<std::string, bool>>;

// Every read up to and including the one that reaches the end: (line, isEof after it).
Reads readAll(TextFileReader& reader)
{
    Reads reads;
    // Reads before it tests, because even empty text yields one empty line. The limit of 100 ends
    // the loop if the end is never reported.
    do {
        std::string line = reader.readLine();
        reads.emplace_back(line, reader.isEof());
    } while (!reader.isEof() && reads.size() < 100);
    return reads;
}

TEST(TextFileReader, SplitsLinesAtLineFeedsAndDropsCarriageReturns)
{
    // A final line feed is followed by one more empty line, and only that read reaches the end. In
    // the last row the explicit length keeps the embedded zero byte, which ends the text: z is
    // never returned.
    const std::pair<std::string, Reads> cases[] = {
        {"a\r\nb", {{"a", false}, {"b", true}}},
        {"a\rb\n", {{"ab", false}, {"", true}}},
        {"one\ntwo\n", {{"one", false}, {"two", false}, {"", true}}},
        {"", {{"", true}}},
        {"\n\n", {{"", false}, {"", false}, {"", true}}},
        {"\r\n", {{"", false}, {"", true}}},
        {"last", {{"last", true}}},
        {std::string("x\ny\0z\n", 6), {{"x", false}, {"y", true}}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "text=" << testing::PrintToString(text));
        TextFileReader reader = TextFileReader::fromText(text);
        EXPECT_EQ(readAll(reader), expected);
    }
}

TEST(TextFileReader, LowerCasesLinesOnRequest)
{
    TextFileReader reader = TextFileReader::fromText("Jump 3\nRUN");
    EXPECT_EQ(reader.readLine(), "Jump 3");
    reader.setLowerCase();
    EXPECT_EQ(reader.readLine(), "run");
    reader.rewind();
    EXPECT_EQ(reader.readLine(), "jump 3");
}

TEST(TextFileReader, RewindStartsAgainAfterTheEnd)
{
    TextFileReader reader = TextFileReader::fromText("first\nsecond");
    EXPECT_EQ(readAll(reader), (Reads{{"first", false}, {"second", true}}));
    reader.rewind();
    EXPECT_FALSE(reader.isEof());
    EXPECT_EQ(reader.readLine(), "first");
}

TEST(TextFileReader, CsvLinesLoseQuotesAndTrailingEmptyFields)
{
    using Fields = std::vector<std::string>;
    // Quotes are removed but do not protect a comma, so "q,r" in quotes becomes two fields. Empty
    // fields survive at the front and in the middle and are dropped only at the end.
    const std::pair<std::string, Fields> cases[] = {
        {"a,\"b\",,c,,", {"a", "b", "", "c"}},
        {"", {}},
        {",,", {}},
        {"x", {"x"}},
        {",a", {"", "a"}},
        {"\"q,r\"", {"q", "r"}},
        {"1, 2 ,3\r", {"1", " 2 ", "3"}},
        {"\"\",v", {"", "v"}},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "line=" << testing::PrintToString(line));
        TextFileReader reader = TextFileReader::fromText(line);
        EXPECT_EQ(reader.readCsvLine(), expected);
    }
}

TEST(TextFileReader, CsvLinesFollowOneAnother)
{
    TextFileReader reader = TextFileReader::fromText("Move,1,2\r\nWAIT,3\r\n");
    reader.setLowerCase();
    EXPECT_EQ(reader.readCsvLine(), (std::vector<std::string>{"move", "1", "2"}));
    EXPECT_EQ(reader.readCsvLine(), (std::vector<std::string>{"wait", "3"}));
    // This is the empty line behind the final line feed, which gives no fields.
    EXPECT_TRUE(reader.readCsvLine().empty());
    EXPECT_TRUE(reader.isEof());
}

} // namespace
