/*
 * Tests the table of SHA-1 digests kept for the game's data files, from the tool that makes it to
 * the detector that reads it. writeRoot builds a small data folder with known contents, on which
 * the collecting function and the built tool are checked. The content tests take the table linked
 * into this program, compare it with the staged root and run CheatDetector over that root and over
 * changed copies. They redirect the engine's root directory for this and put the former one back
 * at the end.
 */
#include "integritytable/IntegrityTable.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/RootDirectory.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include "core/PRuviv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Creates the parent folders as needed. Binary mode keeps bytes such as "\r\n" as given, and the
// temporary stream closes within the statement, so the file is complete on return.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hexOf(const Sha1::Digest& digest)
{
    // One char more than the hex digits, for the terminator at which the conversion to std::string
    // stops.
    char text[Sha1::kHexLength + 1];
    Sha1::toHex(digest, text);
    return text;
}

// A root with guarded files and others beside them; the digests were taken by sha1sum.
void writeRoot(const fs::path& root)
{
    writeFile(root / "constants/constants.txt", "abc");
    writeFile(root / "constants/settings.txt", "abc");
    writeFile(root / "content/levels/w1_1.txt", "");
    writeFile(root / "content/levels/level_list.txt", "abc");
    // The carriage return gives this file a digest of its own, which shows whether line ends are
    // hashed as stored.
    writeFile(root / "content/levels/chunks/w1_1_a.tmx", "ab\r\nc");
    // This file and the one below lie near a guarded one but get no row: one for its ending, the
    // other for being a folder deeper.
    writeFile(root / "content/levels/chunks/w1_1_a.bin", "abc");
    writeFile(root / "content/levels/chunks/deeper/x.tmx", "abc");
    writeFile(root / "content/menus/mainmenu.xml", "abc");
    writeFile(root / "content/menus/notes.txt", "abc");
    // A folder named like a guarded file; it must not become a row.
    fs::create_directories(root / "content/menus/folder.xml");
    writeFile(root / "content/animations/crow.xml", "abc");
    writeFile(root / "content/animations/crow.ruvv", "abc");
    writeFile(root / "content/decorationsets/palms.txt", "");
    writeFile(root / "content/levelmen/family_1.xml", "abc");
    writeFile(root / "content/totem/totemsettings.xml", "abc");
    writeFile(root / "content/audio/fmodpc/qz.fev", "abc");
    writeFile(root / "content/audio/fmodpc/void.wav", "abc");
}

TEST(IntegrityTable, CollectsTheGuardedFilesSortedWithTheirRawDigests)
{
    TestSupport::TempDir folder;
    writeRoot(folder.path());
    std::vector<IntegrityTable::Row> rows;
    std::string error;
    ASSERT_TRUE(IntegrityTable::collectRows(folder.path().string(), rows, error)) << error;
    // Twelve of the sixteen files written, in byte order of their paths: "levelmen" comes before
    // "levels" because 'm' sorts before 's'. Three digests occur, for "abc", for an empty file and
    // for "ab\r\nc".
    const std::pair<const char*, const char*> expected[] = {
        {"constants/constants.txt", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"constants/settings.txt", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"content/animations/crow.xml", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"content/audio/fmodpc/qz.fev", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"content/decorationsets/palms.txt", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"content/levelmen/family_1.xml", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"content/levels/chunks/w1_1_a.tmx", "7a9d544827e861a9a0c50b64d8cfb837b72c7450"},
        {"content/levels/level_list.txt", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"content/levels/w1_1.txt", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"content/menus/mainmenu.xml", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"content/menus/notes.txt", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"content/totem/totemsettings.xml", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    // Must stop the test on a mismatch, since the loop indexes `expected` by the number of rows.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(rows[i].path, expected[i].first);
        EXPECT_EQ(hexOf(rows[i].digest), expected[i].second);
    }

    // A root that does not exist is a failure whose message names the path, not an empty table.
    EXPECT_FALSE(IntegrityTable::collectRows((folder.path() / "missing").string(), rows, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(IntegrityTable, WritesPathsAsEscapedLiterals)
{
    IntegrityTable::Row row;
    // A quote, a backslash and a control character, each of which needs escaping in a C++ literal.
    // The control character is expected as three octal digits, the longest an octal escape can be,
    // so a digit after it could not be taken into it.
    row.path = "content/menus/a\"b\\c\x01.xml";
    row.digest.fill(0xAB);
    const std::string source = IntegrityTable::writeSource({row});
    EXPECT_NE(source.find("\"content/menus/a\\\"b\\\\c\\001.xml\""), std::string::npos) << source;
    EXPECT_NE(source.find("std::array<IntegrityRow, 1>"), std::string::npos);
    EXPECT_NE(source.find("0xab, 0xab"), std::string::npos);
    // No rows still give a well-formed array type, of size 0.
    EXPECT_NE(IntegrityTable::writeSource({}).find("std::array<IntegrityRow, 0>"), std::string::npos);
}

TEST(IntegrityTableProgram, WritesTheTableOnlyWhenItChanged)
{
    TestSupport::TempDir folder;
    writeRoot(folder.path() / "root");
    const std::string output = folder.file("table.cpp");
    const std::vector<std::string> command = {INTEGRITYTABLE_PROGRAM, folder.file("root"), output};
    ASSERT_EQ(TestSupport::runProgram(command).exitCode, 0);
    const std::string first = readFile(output);
    EXPECT_NE(first.find("\"content/menus/mainmenu.xml\""), std::string::npos);
    const fs::file_time_type written = fs::last_write_time(output);
    // Moves the file an hour into the past, so a rewrite by the second run would show even where
    // file times are coarse.
    fs::last_write_time(output, written - std::chrono::hours(1));
    ASSERT_EQ(TestSupport::runProgram(command).exitCode, 0);
    EXPECT_EQ(fs::last_write_time(output), written - std::chrono::hours(1)) << "an unchanged table is left";

    // "abc" becomes "abd": same path and length, so only the digest can make the new table differ.
    writeFile(folder.path() / "root/content/menus/mainmenu.xml", "abd");
    ASSERT_EQ(TestSupport::runProgram(command).exitCode, 0);
    EXPECT_NE(readFile(output), first);
    // No temporary file may be left beside the output after a successful write.
    EXPECT_FALSE(fs::exists(output + ".tmp"));

    // A root that cannot be read ends with code 1, names the path on the error stream and creates
    // no output.
    const TestSupport::ChildOutcome missing =
        TestSupport::runProgram({INTEGRITYTABLE_PROGRAM, folder.file("none"), folder.file("other.cpp")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("none"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.file("other.cpp")));

    // Help succeeds; no arguments, a root without an output, and an unknown option are all wrong
    // usage with code 2.
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
    } commandLines[] = {{{"--help"}, 0}, {{}, 2}, {{folder.file("root")}, 2}, {{"-x", "a.cpp"}, 2}};
    for (const auto& c : commandLines) {
        std::vector<std::string> arguments = {INTEGRITYTABLE_PROGRAM};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(TestSupport::runProgram(arguments).exitCode, c.exitCode) << arguments.size();
    }
}

// The table compiled into the program is the staged root's, and checking the root against it finds
// nothing changed.
TEST(IntegrityTableContent, TheProgramsTableMatchesTheStagedRoot)
{
    std::vector<IntegrityTable::Row> rows;
    std::string error;
    ASSERT_TRUE(IntegrityTable::collectRows(PIMLOX_STAGED_ROOT, rows, error)) << error;
    const std::span<const IntegrityRow> shipped = shippedIntegrityTable();
    // Together with the next check this makes shipped[0] and the indexing in the loop valid.
    ASSERT_EQ(shipped.size(), rows.size());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(std::string(shipped[0].path), "constants/constants.txt");
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].path);
        // Compared index by index, so the order of the rows must agree as well as their contents.
        EXPECT_EQ(shipped[i].path, rows[i].path);
        EXPECT_EQ(hexOf(shipped[i].digest), hexOf(rows[i].digest));
    }

    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    const std::string previousRoot = getRootDirectory();
    // The detector takes paths relative to the engine's root, so the root must point at the staged
    // files before it checks them.
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    CheatDetector detector(shipped);
    detector.checkAllFiles();
    for (const IntegrityRow& row : shipped) {
        // EXPECT lets the test go on after a mismatch, so the former root is still restored and
        // the engine terminated.
        EXPECT_TRUE(detector.checkFile(row.path)) << row.path;
    }
    EXPECT_FALSE(detector.isDataModified());
    setRootDirectory(previousRoot);
    Ruviv::terminate();
}

// The program's table guards the shipped animation descriptions, decoration sets, level men and totem
// settings: one byte changed in any one of them, in a copy of the staged root, marks the data as
// modified, naming that file and no other.
TEST(IntegrityTableContent, AChangedAnimationDecorationSetLevelManOrTotemFileMarksTheDataModified)
{
    const std::span<const IntegrityRow> shipped = shippedIntegrityTable();
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    const std::string previousRoot = getRootDirectory();
    for (const char* folder : {"content/animations/", "content/decorationsets/", "content/levelmen/", "content/totem/"}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> guarded;
        for (const IntegrityRow& row : shipped) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the path begins with the folder.
            if (std::string(row.path).rfind(folder, 0) == 0) {
                guarded.emplace_back(row.path);
            }
        }
        // Every shipped file of the folder has its row.
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(fs::path(PIMLOX_STAGED_ROOT) / folder)) {
            const std::string extension = entry.path().extension().string();
            // Counts plain .xml and .txt files directly in the folder. The conditional applies to
            // the whole && expression, so each entry adds 1 or 0.
            files += entry.is_regular_file() && (extension == ".xml" || extension == ".txt") ? 1 : 0;
        }
        ASSERT_FALSE(guarded.empty());
        EXPECT_EQ(guarded.size(), files);

        // A new copy for each folder, so just one file differs from the table in each pass.
        TestSupport::TempDir root;
        fs::copy(PIMLOX_STAGED_ROOT, root.path(), fs::copy_options::recursive);
        const fs::path changed = root.path() / guarded.front();
        std::string bytes = readFile(changed);
        // Guards the indexing below, and also catches a file that could not be read.
        ASSERT_FALSE(bytes.empty());
        // Flips the lowest bit of the middle byte and keeps the length: in "abc" that is index 1,
        // where 'b' (0x62) would become 'c' (0x63).
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
        writeFile(changed, bytes);
        setRootDirectory("file:" + root.path().string());
        CheatDetector detector(shipped);
        detector.checkAllFiles();
        EXPECT_TRUE(detector.isDataModified());
        for (const IntegrityRow& row : shipped) {
            // The check must fail for the changed file and pass for every other row, so one bad
            // file does not taint the rest.
            EXPECT_EQ(detector.checkFile(row.path), row.path != guarded.front()) << row.path;
        }
    }
    // The temporary copies are gone by now, so the engine must not keep pointing at the last of
    // them.
    setRootDirectory(previousRoot);
    Ruviv::terminate();
}

} // namespace
