/*
 * Generates the fuzzing seeds with the project's Python script and feeds each one to the decoder
 * it is meant for, so a broken seed shows up as a failed test. The script fills a temporary folder
 * with one subfolder per fuzz target. Image seeds go through a table pairing target with reader,
 * and the inflate and gzip seeds through their own loops.
 */
#include "ImageReaderTestSupport.h"
#include "ImageOracle.h"
#include "InflateTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include "base/PMemory.h"
#include "core/PBufferStream.h"
#include "core/PObject.h"
#include "framework/PBMPReader.h"
#include "framework/PDDSReader.h"
#include "framework/PIFFReader.h"
#include "framework/PInflateStream.h"
#include "framework/PJPGReader.h"
#include "framework/PPNGReader.h"
#include "framework/PTGAReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace FrameworkTest {

namespace {

using FuzzSeeds = ImageReaderFixture;

// The target is also the name of the subfolder holding the seeds, so it has to match what the
// script writes.
struct ReaderSeeds
{
    const char* target;
    Ruviv::PObject* (*reader)(Ruviv::PStream*, Ruviv::PDatabase*);
};

constexpr ReaderSeeds kReaderSeeds[] = {
    {"ruviv_fuzz_PNGReader", &Ruviv::readPNG}, {"ruviv_fuzz_TGAReader", &Ruviv::readTGA},
    {"ruviv_fuzz_BMPReader", &Ruviv::readBMP}, {"ruviv_fuzz_DDSReader", &Ruviv::readDDS},
    {"ruviv_fuzz_IFFReader", &Ruviv::readIFF}, {"ruviv_fuzz_JPGReader", &Ruviv::readJPG},
};

// Lists files in no particular order. A missing folder makes the iterator throw, which fails the
// test instead of passing with nothing checked.
std::vector<std::filesystem::path> seedsOf(const TestSupport::TempDir& corpus, const char* target)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus.path() / target)) {
        files.push_back(entry.path());
    }
    return files;
}

} // namespace

// The fuzz targets' starting files are what they claim: every image seed loads with its reader,
// every compressed seed decodes whole.
TEST_F(FuzzSeeds, EverySeedIsAValidFileOfItsReader)
{
    TestSupport::TempDir corpus;
    const TestSupport::ChildOutcome made = TestSupport::runProgram(
        {"/usr/bin/python3", std::string(PIMLOX_SOURCE_DIR) + "/tests/fuzz/make_seeds.py", corpus.path().string()});
    // Without the generated files the loops below have nothing to read, so the test ends here and
    // shows the script's error output.
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    for (const ReaderSeeds& seeds : kReaderSeeds) {
        const std::vector<std::filesystem::path> files = seedsOf(corpus, seeds.target);
        // Guards against a folder with too few seeds, which the loop below would accept silently.
        EXPECT_GE(files.size(), 2u) << seeds.target;
        for (const std::filesystem::path& file : files) {
            SCOPED_TRACE(file.filename().string());
            const Bytes bytes = ImageOracle::readFile(file.string());
            // The stream is built over the bytes read above, which stay alive until the reader has
            // finished.
            Ruviv::PBufferStream stream(bytes.data(), bytes.size());
            Ruviv::PObject* texture = seeds.reader(&stream, database);
            EXPECT_NE(texture, nullptr);
            delete texture;
        }
    }
    for (const std::filesystem::path& file : seedsOf(corpus, "ruviv_fuzz_Inflate")) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_TRUE(InflateTest::inflateWithDecoder(ImageOracle::readFile(file.string()), 8192, 65536).ok);
    }
    for (const std::filesystem::path& file : seedsOf(corpus, "ruviv_fuzz_GzipFilter")) {
        SCOPED_TRACE(file.filename().string());
        const Bytes bytes = ImageOracle::readFile(file.string());
        // The inner stream is handed to the filter and not deleted here; the test deletes just the
        // stream it gets back.
        Ruviv::PStream* stream =
            Ruviv::PInflateStream::filter(new Ruviv::PBufferStream(bytes.data(), bytes.size()));
        void* whole = nullptr;
        size_t size = 0;
        // Reads the whole decoded content, with a limit of 1 MiB, into a buffer that the caller
        // must release with freeAligned.
        EXPECT_EQ(stream->readAllAtMost(size_t{1} << 20, false, whole, size), Ruviv::PE_RESULT_NO_ERROR);
        Ruviv::PMemory::freeAligned(whole);
        delete stream;
    }
}

} // namespace FrameworkTest
