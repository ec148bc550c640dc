#include "framework/PInflateStream.h"

#include "base/PMemory.h"
#include "core/PSearchPath.h"
#include "core/PUtility.h"
#include "framework/PFrameworkUtilities.h"
#include "FrameworkTestSupport.h"
#include "InflateTestSupport.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

using InflateTest::Bytes;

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

class PInflateStreamTest : public FrameworkTest::FrameworkFixture
{
protected:
    Bytes readThroughEngine(const Bytes& content)
    {
        const std::string path = dir.file("data.bin");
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
        Bytes result(bytes, bytes + size);
        Ruviv::PMemory::freeAligned(bytes);
        (void)stream->close();
        delete stream;
        return result;
    }

    TestSupport::TempDir dir;
};

TEST_F(PInflateStreamTest, GzipFilesReadBackAsTheirContent)
{
    const Bytes text = InflateTest::textBytes(300000);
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

TEST_F(PInflateStreamTest, DamagedDataEndsTheStreamWithOneDiagnostic)
{
    const Bytes text = InflateTest::textBytes(100000);
    Bytes file = InflateTest::compressGzip(text, 6, {});
    file.resize(file.size() / 2);
    TestSupport::PrintCapture capture;
    const Bytes read = readThroughEngine(file);
    EXPECT_LT(read.size(), text.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), text.begin()));
    const std::string printed = capture.text();
    EXPECT_NE(printed.find("damaged or incomplete"), std::string::npos);
    EXPECT_EQ(printed.find("damaged or incomplete"), printed.rfind("damaged or incomplete"));
}

} // namespace
