/*
 * Hashes files on disk and compares digests, covering contents, unreadable paths and equality. The
 * fixture supplies a temporary folder as root directory, so the same file can be reached by
 * relative name or by full path. The equality test needs no files and runs without the fixture.
 */
#include "Foundation/FileDigest.h"

#include "EngineFilesFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using FoundationTest::EngineFilesTest;

std::string hexOf(const Sha1::Digest& digest)
{
    // One character more than the digits, for the terminating zero that the conversion to a string
    // relies on.
    char text[Sha1::kHexLength + 1];
    Sha1::toHex(digest, text);
    return text;
}

using FileDigest = EngineFilesTest;

// Expected digests from sha1sum over the same bytes.
TEST_F(FileDigest, DigestsTheRawBytesOfAFile)
{
    // The rows include a carriage return, an empty file and a trailing zero byte, which text-mode
    // reading or string handling could change or drop.
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {{'a', 'b', 'c'}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {{'a', 'b', '\r', '\n', 'c'}, "7a9d544827e861a9a0c50b64d8cfb837b72c7450"},
        {{}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {{'a', 'b', '\n', 'c', 0}, "daf51f2349586ee0059b91125d53f06afe0013d6"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(testing::Message() << bytes.size() << " bytes, expected " << expected);
        writeBytes("data/file.bin", bytes);
        Sha1::Digest digest{};
        sha1OfFile("data/file.bin", digest);
        EXPECT_EQ(hexOf(digest), expected);
        sha1OfFile(pathOf("data/file.bin"), digest);
        EXPECT_EQ(hexOf(digest), expected);
    }
}

TEST_F(FileDigest, AFileThatCannotBeReadGivesZeros)
{
    std::filesystem::create_directories(folder.path() / "folder");
    const std::string paths[] = {"missing.txt", "folder", "", pathOf("missing.txt")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Sha1::Digest digest;
        // Filled with a non-zero pattern so that the zeros must come from the call itself.
        digest.fill(0xAB);
        sha1OfFile(path, digest);
        EXPECT_EQ(digest, Sha1::Digest{});
    }
}

TEST(DigestsEqual, ComparesAllTwentyBytesAndNullsByIdentity)
{
    Sha1::Digest a{};
    a.fill(7);
    Sha1::Digest b = a;
    // Differences in the last and the first byte catch a comparison that stops early or starts
    // late.
    Sha1::Digest lastDiffers = a;
    lastDiffers[19] = 8;
    Sha1::Digest firstDiffers = a;
    firstDiffers[0] = 8;
    EXPECT_TRUE(digestsEqual(&a, &a));
    EXPECT_TRUE(digestsEqual(&a, &b));
    EXPECT_TRUE(digestsEqual(nullptr, nullptr));
    EXPECT_FALSE(digestsEqual(&a, nullptr));
    EXPECT_FALSE(digestsEqual(nullptr, &a));
    EXPECT_FALSE(digestsEqual(&a, &lastDiffers));
    EXPECT_FALSE(digestsEqual(&a, &firstDiffers));
}

} // namespace
