/*
 * Checks the SHA-1 digest against known results, both as raw bytes and as hexadecimal text. Most
 * vectors go through hexDigest, which chains Sha1::digest and Sha1::toHex, so a failure there can
 * come from either step; the two later tests look at each step by itself.
 */
#include "Foundation/Sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

std::string hexDigest(const std::string& message)
{
    Sha1::Digest digest{};
    Sha1::digest(message.data(), message.size(), digest);
    // One character more than the digits, for the terminating zero that the conversion to
    // std::string relies on.
    char text[Sha1::kHexLength + 1];
    Sha1::toHex(digest, text);
    return text;
}

// Digests from FIPS 180 and its published examples; the runs of 'a' cover every padding boundary (55
// bytes fit one block with the length, 56 to 63 need a second block, 64 fill a block exactly).
TEST(Sha1, MatchesTheStandardTestVectors)
{
    // The lengths 119 and 120 repeat the boundary one block later: 119 + 1 padding byte + 8 length
    // bytes = 128 fills two blocks, and 120 needs a third.
    const std::pair<std::string, std::string> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pq"
         "rstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
        {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& [message, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "message of " << message.size() << " bytes");
        EXPECT_EQ(hexDigest(message), expected);
    }
}

TEST(Sha1, DigestBytesAreTheStateWordsMostSignificantFirst)
{
    Sha1::Digest digest{};
    Sha1::digest("abc", 3, digest);
    const Sha1::Digest expected = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                   0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    EXPECT_EQ(digest, expected);
    // A null pointer is accepted with length 0. The digest still holds the result for "abc", so
    // 0xda, the first byte of the empty message's digest, shows that it was overwritten.
    Sha1::digest(nullptr, 0, digest);
    EXPECT_EQ(digest[0], 0xda);
}

TEST(Sha1, DigestTextIsFortyLowerCaseCharacters)
{
    Sha1::Digest digest{};
    digest.fill(0xAB);
    digest[0] = 0x00;
    digest[19] = 0xF0;
    char text[Sha1::kHexLength + 1];
    // Filled with a visible character so that the end of the text must come from toHex and not
    // from a zero already there.
    std::fill(std::begin(text), std::end(text), 'x');
    Sha1::toHex(digest, text);
    std::string expected = "00";
    // Bytes 1 to 18 give 36 characters; with "00" in front, where the leading zero must survive,
    // and "f0" behind, that makes 40.
    for (int i = 1; i < 19; ++i) {
        expected += "ab";
    }
    expected += "f0";
    EXPECT_EQ(std::string(text), expected);
}

} // namespace
