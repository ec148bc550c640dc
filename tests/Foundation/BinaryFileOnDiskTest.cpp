/*
 * Runs BinaryFile against real files in a temporary folder: where a path ends up, what bytes
 * arrive there, and what happens to an existing file when writing fails. The helpers of
 * EngineFilesTest put bytes on disk and read them back without going through BinaryFile, so both
 * directions are checked independently. A written file is compared after finish() or after its
 * destructor has run, since that is when its content is complete. The last test writes values
 * straight to a Ruviv::PFileStream and expects the same encodings.
 */
#include "Foundation/BinaryFile.h"

#include "EngineFilesFixture.h"

#include "core/PFileStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using FoundationTest::EngineFilesTest;

class BinaryFileOnDisk : public EngineFilesTest
{
protected:
    // The test folder named directly, as callers name a folder other than the root directory.
    std::string directory() const { return folder.path().string(); }
};

TEST_F(BinaryFileOnDisk, WritesAndReadsInTheRootDirectoryOrTheOneGiven)
{
    struct Case
    {
        const char* name;
        std::string path;
        std::string directory;
        // Relative to the test folder, which is both the root directory and the directory given
        // explicitly.
        std::string onDisk;
    };
    const Case cases[] = {
        {"root directory", "root.bin", "", "root.bin"},
        {"root subfolder", "sub/inner.bin", "", "sub/inner.bin"},
        {"directory given", "given.bin", directory(), "given.bin"},
    };
    // Needed by the second case, because opening a file for writing does not create its folder.
    std::filesystem::create_directories(folder.path() / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryFile writer(c.path, FileMode::Write, c.directory);
        writer.writeInt(1);
        writer.writeFloat(1.0f);
        writer.writeShortString("ab");
        writer.writeString("");
        writer.writeVector2i(Vector2i(-1, 2));
        writer.finish();
        ASSERT_FALSE(writer.hasFailed());
        // 23 bytes: int 1, float 1.0, the length 2 with "ab", a four-byte length of 0, then −1 and
        // 2 as the vector's components.
        EXPECT_EQ(readBytes(c.onDisk),
                  (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x02, 0x61, 0x62, 0x00,
                         0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}));
        EXPECT_TRUE(BinaryFile::exists(c.path, c.directory));

        BinaryFile reader(c.path, FileMode::Read, c.directory);
        EXPECT_EQ(reader.readInt(), 1);
        EXPECT_EQ(reader.readFloat(), 1.0f);
        EXPECT_EQ(reader.readShortString(), "ab");
        EXPECT_EQ(reader.readString(), "");
        EXPECT_EQ(reader.readVector2i(), Vector2i(-1, 2));
        EXPECT_FALSE(reader.hasFailed());
        // All content has been read by now. The zero byte kept behind it does not count as
        // content, so this read fails.
        EXPECT_EQ(reader.readChar(), 0);
        EXPECT_TRUE(reader.hasFailed());
    }
}

TEST_F(BinaryFileOnDisk, RewritingALongFileWithAShortOneLeavesOnlyTheNewBytes)
{
    // An overwrite in place would leave 92 of these bytes behind the 8 new ones.
    writeBytes("save.bin", Bytes(100, 0xEE));
    BinaryFile file("save.bin", FileMode::Write, "");
    file.writeInt(11);
    file.writeInt(22);
    file.finish();
    EXPECT_FALSE(file.hasFailed());
    EXPECT_EQ(readBytes("save.bin"), (Bytes{11, 0, 0, 0, 22, 0, 0, 0}));
}

TEST_F(BinaryFileOnDisk, AFailedFileNeverReplacesTheOldOne)
{
    // Two ways to fail in the middle of writing: a short string one byte over the limit of 127,
    // and a read from a file opened for writing.
    const std::function<void(BinaryFile&)> failures[] = {
        [](BinaryFile& f) { f.writeShortString(std::string(128, 'x')); },
        [](BinaryFile& f) { f.readInt(); },
    };
    for (const auto& fail : failures) {
        // Put back in each round, so that the second failure also has an old file to preserve.
        writeBytes("save.bin", Bytes{1, 2, 3});
        BinaryFile file("save.bin", FileMode::Write, "");
        file.writeInt(7);
        fail(file);
        // Neither the int before the failure nor this one may reach the disk, although finish() is
        // still called.
        file.writeInt(8);
        file.finish();
        EXPECT_TRUE(file.hasFailed());
        EXPECT_EQ(readBytes("save.bin"), (Bytes{1, 2, 3}));
    }
}

TEST_F(BinaryFileOnDisk, TheDestructorWritesAnUnfinishedFile)
{
    {
        BinaryFile file("late.bin", FileMode::Write, "");
        file.writeShort(0x0102);
    }
    EXPECT_EQ(readBytes("late.bin"), (Bytes{0x02, 0x01}));
}

TEST_F(BinaryFileOnDisk, AMissingFileReadsAsEmptyContent)
{
    EXPECT_FALSE(BinaryFile::exists("missing.bin", ""));
    BinaryFile file("missing.bin", FileMode::Read, "");
    EXPECT_FALSE(file.hasFailed());
    // The content is empty and the appended zero is all there is, so an absent file looks like one
    // of length 0 until the first read fails.
    EXPECT_EQ(file.copyData(), Bytes{0});
    EXPECT_EQ(file.readInt(), 0);
    EXPECT_TRUE(file.hasFailed());
    EXPECT_EQ(file.readString(), "");
}

TEST_F(BinaryFileOnDisk, ReadsTheFileWholeWithOneZeroByteAppended)
{
    Bytes content(5000);
    for (size_t i = 0; i < content.size(); ++i) {
        // The pattern repeats after 256 bytes, so a block that is missing, doubled or shifted by
        // less than that shows up in the comparison.
        content[i] = static_cast<uint8_t>(i * 7);
    }
    writeBytes("big.bin", content);
    BinaryFile file("big.bin", FileMode::Read, directory());
    Bytes expected = content;
    expected.push_back(0);
    EXPECT_EQ(file.copyData(), expected);

    writeBytes("three.bin", Bytes{1, 2, 3});
    BinaryFile three("three.bin", FileMode::Read, "");
    // With the appended zero there are four bytes in memory, which would make 0x00030201. The
    // result 0 shows that the zero is not taken as part of a value.
    EXPECT_EQ(three.readInt(), 0);
    EXPECT_TRUE(three.hasFailed());
    EXPECT_EQ(three.readChar(), 0);
}

TEST_F(BinaryFileOnDisk, AnEmptyPathOpensNothingAndDoesNotFail)
{
    for (FileMode mode : {FileMode::Read, FileMode::Write}) {
        SCOPED_TRACE(static_cast<int>(mode));
        BinaryFile file("", mode, "");
        EXPECT_FALSE(file.hasFailed());
        // Unlike a missing file, an empty path does not even yield the appended zero.
        EXPECT_TRUE(file.copyData().empty());
        file.writeInt(1);
        EXPECT_TRUE(file.hasFailed());
    }
    BinaryFile reader("", FileMode::Read, "");
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_TRUE(reader.hasFailed());
}

TEST_F(BinaryFileOnDisk, WhatCannotBeOpenedForWritingFailsAtOnce)
{
    // The failure is known right after construction, before any value is written.
    BinaryFile noFolder("absent/save.bin", FileMode::Write, "");
    EXPECT_TRUE(noFolder.hasFailed());
    BinaryFile otherMode("save.bin", static_cast<FileMode>(2), "");
    EXPECT_TRUE(otherMode.hasFailed());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "save.bin"));
}

TEST_F(BinaryFileOnDisk, AWriteProtectedFileFailsAtOnceAndKeepsItsBytes)
{
    // The superuser may write to a file whatever its mode bits say, so the expected failure would
    // not occur.
    if (geteuid() == 0) {
        GTEST_SKIP() << "write protection does not bind the superuser";
    }
    writeBytes("locked.bin", Bytes{4, 5});
    // Read-only for everyone. Replacing the file would need no more than write permission on the
    // folder, so the protection has to be noticed on opening.
    ASSERT_EQ(chmod(pathOf("locked.bin").c_str(), 0444), 0);
    BinaryFile locked("locked.bin", FileMode::Write, "");
    EXPECT_TRUE(locked.hasFailed());
    EXPECT_EQ(readBytes("locked.bin"), (Bytes{4, 5}));
}

TEST_F(BinaryFileOnDisk, StreamWritersUseTheFileEncodings)
{
    struct Case
    {
        const char* name;
        std::function<bool(Ruviv::PStream&)> write;
        Bytes expected;
    };
    // The braces fix the argument types, because the type selects the overload and with it the
    // number of bytes. The last case negates the result: the writer must refuse 128 characters and
    // leave the file empty.
    const Case cases[] = {
        {"byte", [](Ruviv::PStream& s) { return writeValue(s, uint8_t{0xAB}); }, {0xAB}},
        {"short", [](Ruviv::PStream& s) { return writeValue(s, int16_t{-2}); }, {0xFE, 0xFF}},
        {"int",
         [](Ruviv::PStream& s) { return writeValue(s, int32_t{0x12345678}); },
         {0x78, 0x56, 0x34, 0x12}},
        {"float", [](Ruviv::PStream& s) { return writeValue(s, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"vector",
         [](Ruviv::PStream& s) { return writeValue(s, Vector2i(1, -1)); },
         {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"string",
         [](Ruviv::PStream& s) { return writeValue(s, std::string("hi")); },
         {2, 0, 0, 0, 'h', 'i'}},
        {"short string",
         [](Ruviv::PStream& s) { return writeShortStringValue(s, std::string("hi")); },
         {2, 'h', 'i'}},
        {"long short string",
         [](Ruviv::PStream& s) { return !writeShortStringValue(s, std::string(128, 'x')); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream takes its folder as a URL with a scheme, while BinaryFile was given the plain
        // path above.
        std::string url = "file:" + directory();
        Ruviv::PFileStream stream("value.bin", url.c_str(), false);
        ASSERT_TRUE(stream.isOpen());
        EXPECT_TRUE(c.write(stream));
        // Closed before the comparison, so that nothing is still waiting in the stream.
        ASSERT_TRUE(stream.close());
        EXPECT_EQ(readBytes("value.bin"), c.expected);
    }
}

} // namespace
