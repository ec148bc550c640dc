#include "FrameworkTestSupport.h"
#include "ImageOracle.h"
#include "ImageReaderTestSupport.h"
#include "support/TempDir.h"

#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PFileReader.h"
#include "framework/PFont.h"
#include "framework/PFontRasteriser.h"
#include "framework/PIFFReader.h"
#include "framework/PJPGReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

namespace FrameworkTest {

namespace {

using HostileInput = ImageReaderFixture;

void append32(Bytes& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(uint8_t(value >> shift));
    }
}

// An IFF whose header declares width x height texels and whose one tile holds a single texel of
// three run-length planes: 80 bytes.
Bytes iffDeclaring(uint32_t width, uint32_t height)
{
    const Bytes tile = {'R', 'G', 'B', 'A', 0,    0, 0,    14, 0,    0, 0, 0,
                        0,   0,   0,   0,   0x80, 1, 0x80, 2,  0x80, 3, 0, 0};
    Bytes file = {'F', 'O', 'R', '4', 0, 0, 0, 72, 'C', 'I', 'M', 'G', 'T', 'B', 'H', 'D', 0, 0, 0, 24};
    append32(file, width);
    append32(file, height);
    append32(file, 0);
    append32(file, 1);
    append32(file, 1);
    append32(file, 1);
    file.insert(file.end(), {'F', 'O', 'R', '4', 0, 0, 0, 28, 'T', 'B', 'M', 'P'});
    file.insert(file.end(), tile.begin(), tile.end());
    return file;
}

// A small JPEG made by Pillow whose frame header is changed to declare width x height, cut to its
// first `keep` bytes (all of them when 0).
Bytes jpegDeclaring(const TestSupport::TempDir& folder, bool progressive, uint16_t width, uint16_t height,
                    size_t keep)
{
    const std::string path = folder.file(progressive ? "progressive.jpg" : "baseline.jpg");
    EXPECT_TRUE(ImageOracle::runPython("noise('RGB', 32, 16, 3).save('" + path +
                                       "', quality=60, progressive=" + (progressive ? "True" : "False") +
                                       ")\n"));
    Bytes file = ImageOracle::readFile(path);
    for (size_t at = 2; at + 9 < file.size(); ++at) {
        if (file[at] == 0xFF && (file[at + 1] == 0xC0 || file[at + 1] == 0xC2)) {
            file[at + 5] = uint8_t(height >> 8);
            file[at + 6] = uint8_t(height);
            file[at + 7] = uint8_t(width >> 8);
            file[at + 8] = uint8_t(width);
            break;
        }
    }
    if (keep != 0 && keep < file.size()) {
        file.resize(keep);
    }
    return file;
}

// A gzip file of `start` followed by `count` bytes of `filler`, written piece by piece.
bool writeGzip(const std::string& path, const std::string& start, char filler, size_t count)
{
    gzFile file = gzopen(path.c_str(), "wb9");
    if (file == nullptr) {
        return false;
    }
    bool written = gzwrite(file, start.data(), unsigned(start.size())) == int(start.size());
    const std::string piece(size_t{1} << 20, filler);
    for (size_t done = 0; written && done < count; done += piece.size()) {
        written = gzwrite(file, piece.data(), unsigned(piece.size())) == int(piece.size());
    }
    return gzclose(file) == Z_OK && written;
}

bool refusedBy(Ruviv::PObject* (*reader)(Ruviv::PStream*, Ruviv::PDatabase*), const Bytes& file,
               Ruviv::PDatabase* database)
{
    Ruviv::PBufferStream stream(file.data(), file.size());
    return reader(&stream, database) == nullptr;
}

bool refusedByEveryReader(const std::string& path, Ruviv::PDatabase* database)
{
    Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
    return Ruviv::loadFileWithReaders(path.c_str(), database, &result) == nullptr &&
           result == Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION;
}

// A font of the size, ready; 9 from its render of the text is the refusal.
bool renderRefused(Ruviv::PDatabase* database, uint32_t size, const std::string& text)
{
    Ruviv::PFont* font = nullptr;
    if (database->createObject("hostile", font) != Ruviv::PE_RESULT_NO_ERROR) {
        return false;
    }
    if (font->setTypeFace("arial.ttf", size) != Ruviv::PE_RESULT_NO_ERROR) {
        return size > Ruviv::PFontRasteriser::kMaximumPixelSize;
    }
    return font->render(text.c_str()) == Ruviv::PE_RESULT_UNKNOWN_ERROR;
}

struct HostileCase
{
    std::string what;
    std::function<bool()> attempt;
};

// Each input is refused with a result in bounded time and memory: nothing is sized by what a header
// or a size claims beyond what the file holds or the stated limits allow.
TEST_F(HostileInput, EachIsRefusedWithinBoundedTimeAndMemory)
{
    TestSupport::TempDir folder;
    const std::string sparse = folder.file("sparse.tga");
    const int descriptor = ::open(sparse.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, off_t{2} << 30), 0);
    ::close(descriptor);
    const Bytes iff = iffDeclaring(2000, 2000);
    ASSERT_LT(iff.size(), 100u);
    const Bytes progressive = jpegDeclaring(folder, true, 65000, 1300, 0);
    ASSERT_LT(progressive.size(), 1000u);
    const Bytes cutHuge = jpegDeclaring(folder, false, 23000, 23000, 400);
    const Bytes cutLarge = jpegDeclaring(folder, false, 16000, 16000, 400);
    // Through the gzip filter, a JPEG signature and then zeros, and a 16 x 16 frame header and then
    // scan bytes, each inflating to 128 MiB.
    const std::string zeros = folder.file("zeros.jpg.gz");
    ASSERT_TRUE(writeGzip(zeros, std::string("\xFF\xD8\xFF", 3), '\0', size_t{128} << 20));
    const std::string frame = folder.file("frame.jpg.gz");
    ASSERT_TRUE(writeGzip(frame,
                          std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03"
                                      "\x01\x11\x00\x02\x11\x00\x03\x11\x00",
                                      21),
                          '\x11', size_t{128} << 20));
    Ruviv::PDatabase* db = database;
    const HostileCase kCases[] = {
        {"gzip of a JPEG signature and 128 MiB of zeros", [&] { return refusedByEveryReader(zeros, db); }},
        {"gzip of a 16 x 16 JPEG frame and 128 MiB of scan bytes",
         [&] { return refusedByEveryReader(frame, db); }},
        {"IFF of 80 bytes declaring 2000 x 2000", [&] { return refusedBy(&Ruviv::readIFF, iff, db); }},
        {"progressive JPEG of a few hundred bytes declaring 65000 x 1300",
         [&] { return refusedBy(&Ruviv::readJPG, progressive, db); }},
        {"truncated JPEG declaring 23000 x 23000", [&] { return refusedBy(&Ruviv::readJPG, cutHuge, db); }},
        {"truncated JPEG declaring 16000 x 16000", [&] { return refusedBy(&Ruviv::readJPG, cutLarge, db); }},
        {"/dev/zero through the reader list", [&] { return refusedByEveryReader("/dev/zero", db); }},
        {"2 GB sparse file through the reader list", [&] { return refusedByEveryReader(sparse, db); }},
        {"font of size 2000 with 255 wide glyphs",
         [&] { return renderRefused(db, 2000, std::string(255, 'W')); }},
        {"font of size 100000", [&] { return renderRefused(db, 100000, "W"); }},
    };
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const BoundedOutcome outcome = runBounded(c.attempt);
        expectRefusedWithinBounds(outcome);
        std::printf("%s: %.3f s processor, %.3f s wall, %.1f MiB\n", c.what.c_str(), outcome.seconds,
                    outcome.wallSeconds, double(outcome.memoryGrowth) / (1 << 20));
    }
}

// The bounds take the wall clock too: an attempt that only waits uses no processor time, yet its
// wall time is measured.
TEST(HostileBounds, MeasureTheWallClockOfAnAttemptThatOnlyWaits)
{
    const BoundedOutcome outcome = runBounded([] {
        (void)::poll(nullptr, 0, 1000);
        return true;
    });
    EXPECT_TRUE(outcome.refused);
    EXPECT_GE(outcome.wallSeconds, 1.0);
    EXPECT_LT(outcome.seconds, 1.0);
}

} // namespace

} // namespace FrameworkTest
