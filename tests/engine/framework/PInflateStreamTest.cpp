/*
 * Checks that gzip files opened through the engine read back as their unpacked content, that other
 * files come through unchanged, and that damaged data is noticed. Most tests write bytes to a
 * temporary file and open it with openFileStreamForReading. What counts as good or damaged is
 * settled by running gzip and Python's zlib on the same bytes. One more test registers the
 * framework utilities twice and checks their list.
 */
#include "framework/PInflateStream.h"

#include "base/PMemory.h"
#include "core/PSearchPath.h"
#include "core/PUtility.h"
#include "framework/PFrameworkUtilities.h"
#include "FrameworkTestSupport.h"
#include "ImageOracle.h"
#include "InflateTestSupport.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using InflateTest::Bytes;

// The second registration must add nothing: the exact comparison below would show a repeated or
// moved entry.
TEST(PFrameworkUtilities, ListsTheUtilitiesOnceInTheirOrder)
{
    Ruviv::registerFrameworkUtilities();
    Ruviv::registerFrameworkUtilities();
    std::string order;
    for (Ruviv::PUtility* utility = Ruviv::PUtility::getFirst(); utility != nullptr;
         utility = utility->getNext()) {
        order += utility->getName();
        order += ' ';
    }
    // Constructed as Text, PNG, TGA, BMP, DDS, IFF, JPG, HTTPStream, Inflate; equal priorities put
    // the one constructed last first.
    EXPECT_EQ(order, "Inflate HTTPStream JPG IFF DDS BMP TGA PNG Text ");
}

// Provides a temporary folder and a write-then-read round trip on top of the framework fixture.
class PInflateStreamTest : public FrameworkTest::FrameworkFixture
{
protected:
    // Writes the bytes under one fixed name and reads them back through the engine. As the name
    // never changes, only the content can tell a gzip file from a plain one.
    Bytes readThroughEngine(const Bytes& content)
    {
        const std::string path = dir.file("data.bin");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the engine opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        Ruviv::PStream* stream = Ruviv::openFileStreamForReading(path.c_str(), nullptr);
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr) {
            return {};
        }
        size_t size = 0;
        auto* bytes = static_cast<uint8_t*>(stream->readAll(&size, false));
        // Copied before the engine's buffer is released, which has to go through
        // PMemory::freeAligned and not `delete`.
        Bytes result(bytes, bytes + size);
        Ruviv::PMemory::freeAligned(bytes);
        (void)stream->close();
        delete stream;
        return result;
    }

    TestSupport::TempDir dir;
};

// What gzip -dc and Python's zlib make of good, damaged and odd streams, made by gzip, Python's gzip
// and zlib: every case as a file <n>.bin, its decoded bytes as <n>.out when the tool accepts it
// (gzip's exit status 2 warns of trailing garbage after good data), and "<n> <kind>\t<name>" in
// cases.txt.
constexpr const char* kCompressionOracle = R"(
import gzip, zlib
D = FOLDER
text = bytes((i * 7 + i // 13) % 251 for i in range(50000))
more = b'second member ' * 1000
def gz(data):
    return subprocess.run(['/usr/bin/gzip', '-c', '-n'], input=data, capture_output=True, check=True).stdout
def flip(data, at):
    data = bytearray(data)
    data[at] ^= 0x10
    return bytes(data)
g1, g2 = gz(text), gz(more)
z = zlib.compress(text, 6)
dictionary = zlib.compressobj(zdict=b'second member')
with_dictionary = dictionary.compress(more) + dictionary.flush()
cases = [
    ('gzip', 'gzip', g1), ('gzip', 'two members', g1 + g2), ('gzip', 'three members', g1 + g2 + g1),
    ('gzip', 'body bit flipped', flip(g1, len(g1) // 2)), ('gzip', 'CRC flipped', flip(g1, len(g1) - 6)),
    ('gzip', 'length one more', g1[:-4] + (len(text) + 1).to_bytes(4, 'little')),
    ('gzip', 'length one less', g1[:-4] + (len(text) - 1).to_bytes(4, 'little')),
    ('gzip', 'method 9', g1[:2] + b'\x09' + g1[3:]), ('gzip', 'cut in the trailer', g1[:-3]),
    ('gzip', 'cut in the body', g1[:len(g1) // 2]), ('gzip', 'second member damaged', g1 + flip(g2, len(g2) // 2)),
    ('gzip', 'second member cut short', g1 + g2[:20]), ('gzip', 'trailing garbage', g1 + b'junk'),
    ('gzip', 'trailing zeros', g1 + bytes(8)), ('gzip', 'lone magic byte after', g1 + b'\x1f'),
    ('gzip', 'Python gzip level 9', gzip.compress(text, 9)), ('gzip', 'Python gzip level 0', gzip.compress(more, 0)),
    ('zlib', 'level 0', zlib.compress(text, 0)), ('zlib', 'level 6', z), ('zlib', 'level 9', zlib.compress(more, 9)),
    ('zlib', 'body bit flipped', flip(z, len(z) // 2)), ('zlib', 'Adler-32 flipped', flip(z, len(z) - 2)),
    ('zlib', 'cut in the trailer', z[:-1]), ('zlib', 'method 9', bytes([0x79, 0xDB]) + z[2:]),
    ('zlib', 'header check wrong', bytes([0x78, 0x9D]) + z[2:]), ('zlib', 'preset dictionary', with_dictionary),
]
with open(D + '/cases.txt', 'w') as listing:
    for n, (kind, name, data) in enumerate(cases):
        open('%s/%d.bin' % (D, n), 'wb').write(data)
        listing.write('%d %s\t%s\n' % (n, kind, name))
        if kind == 'gzip':
            run = subprocess.run(['/usr/bin/gzip', '-dc'], input=data, capture_output=True)
            if run.returncode in (0, 2):
                open('%s/%d.out' % (D, n), 'wb').write(run.stdout)
        else:
            try:
                decoded = zlib.decompress(data)
            except zlib.error:
                continue
            open('%s/%d.out' % (D, n), 'wb').write(decoded)
)";

// Has the script write the cases and the tools' verdicts, then goes through the listing and
// expects the engine to accept and refuse the same ones.
TEST_F(PInflateStreamTest, AgreesWithGzipAndZlibOnWhatIsGoodAndWhatIsRefused)
{
    ASSERT_TRUE(ImageOracle::runPython("FOLDER = '" + dir.path().string() + "'\n" + kCompressionOracle));
    std::ifstream listing(dir.file("cases.txt"));
    std::string line;
    int count = 0;
    while (std::getline(listing, line)) {
        ++count;
        const std::string number = line.substr(0, line.find(' '));
        // The space and the tab tie the match to the kind column; a case name such as "Python gzip
        // level 9" has no tab after the word.
        const bool gzip = line.find(" gzip\t") != std::string::npos;
        SCOPED_TRACE(line);
        const std::string path = dir.file(number + ".bin");
        // The script writes an .out file only for data the tool accepted, so its existence is the
        // verdict.
        const bool accepted = std::filesystem::exists(dir.file(number + ".out"));
        const Bytes expected = ImageOracle::readFile(dir.file(number + ".out"));
        if (!gzip) {
            // Zlib data goes straight to the decoder because the file filter leaves it packed, as
            // PlainFilesReadUnchanged shows.
            const InflateTest::DecodeResult result =
                InflateTest::inflateWithDecoder(ImageOracle::readFile(path), 8192, 65536);
            EXPECT_EQ(result.ok, accepted);
            if (accepted) {
                EXPECT_TRUE(result.output == expected);
            }
            continue;
        }
        // gzip files through the engine's own open, filter and whole read.
        TestSupport::PrintCapture capture;
        Ruviv::PStream* stream = Ruviv::openFileStreamForReading(path.c_str(), nullptr);
        ASSERT_NE(stream, nullptr);
        void* bytes = nullptr;
        size_t size = 0;
        // The limit of 16 MiB is far above the largest content, 114,000 bytes for the three
        // members, so it is not what makes a case fail. Unlike readAll, this call returns a result
        // that can be compared with the verdict.
        const Ruviv::PResult result = stream->readAllAtMost(size_t{1} << 24, false, bytes, size);
        EXPECT_EQ(result == Ruviv::PE_RESULT_NO_ERROR, accepted);
        if (accepted && bytes != nullptr) {
            EXPECT_TRUE(Bytes(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size) == expected);
        }
        // Something must be printed exactly when the data is refused. Trailing garbage counts as
        // accepted, so it has to pass silently.
        EXPECT_EQ(capture.text().empty(), accepted) << capture.text();
        Ruviv::PMemory::freeAligned(bytes);
        (void)stream->close();
        delete stream;
    }
    // 17 gzip and 9 zlib cases. Without this check, an empty or missing listing would pass with
    // nothing tested. Change it together with the script's list.
    EXPECT_EQ(count, 26);
}

// Reads the same text back from nine files: three sets of optional header fields, each at three
// compression levels. Level 0 stores the data uncompressed.
TEST_F(PInflateStreamTest, GzipFilesReadBackAsTheirContent)
{
    const Bytes text = InflateTest::textBytes(300000);
    // No optional field, the first one alone, then all four, so the reader has to find where the
    // compressed data starts behind headers of different lengths.
    const InflateTest::GzipFields kFields[] = {{}, {true, false, false, false}, {true, true, true, true}};
    for (const InflateTest::GzipFields& fields : kFields) {
        for (int level : {0, 6, 9}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", name " << fields.name);
            EXPECT_TRUE(readThroughEngine(InflateTest::compressGzip(text, level, fields)) == text);
        }
    }
}

// Plain files pass the filter unchanged, the empty and one-byte ones included.
TEST_F(PInflateStreamTest, PlainFilesReadUnchanged)
{
    // Near misses for the gzip signature 0x1F 0x8B: its first byte alone, then a wrong second
    // byte. The zlib data shows that compressed content without that signature is not unpacked
    // either.
    const Bytes kFiles[] = {{},
                            {0x1F},
                            {0x1F, 0x8C, 1, 2},
                            InflateTest::compressZlib(InflateTest::textBytes(100), 6),
                            InflateTest::randomBytes(10000, 9)};
    for (const Bytes& file : kFiles) {
        SCOPED_TRACE(testing::Message() << "size " << file.size());
        EXPECT_EQ(readThroughEngine(file), file);
    }
}

// A file cut in half must give a shorter read, with whatever was decoded before the cut still
// correct.
TEST_F(PInflateStreamTest, DamagedDataEndsTheStreamWithOneDiagnostic)
{
    const Bytes text = InflateTest::textBytes(100000);
    Bytes file = InflateTest::compressGzip(text, 6, {});
    file.resize(file.size() / 2);
    // Has to exist before the read, since the message is printed while the stream is being used.
    TestSupport::PrintCapture capture;
    const Bytes read = readThroughEngine(file);
    EXPECT_LT(read.size(), text.size());
    // Compares only as many bytes as were read, which must form the beginning of the text.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), text.begin()));
    const std::string printed = capture.text();
    EXPECT_NE(printed.find("damaged or incomplete"), std::string::npos);
    // The first and the last occurrence are at the same place only if the message was printed
    // once.
    EXPECT_EQ(printed.find("damaged or incomplete"), printed.rfind("damaged or incomplete"));
}

} // namespace
