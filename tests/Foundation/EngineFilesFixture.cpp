/*
 * Runs each test between engine start-up and shutdown, with the root directory moved to a
 * temporary folder and put back afterwards.
 */
#include "EngineFilesFixture.h"

#include "Foundation/RootDirectory.h"

#include "core/PRuviv.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace FoundationTest {

void EngineFilesTest::SetUp()
{
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    // Read before the root is replaced, since TearDown restores this value.
    previousRoot = getRootDirectory();
    setRootDirectory("file:" + folder.path().string());
}

void EngineFilesTest::TearDown()
{
    setRootDirectory(previousRoot);
    Ruviv::terminate();
}

void EngineFilesTest::writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::filesystem::path path = folder.path() / name;
    // An output stream does not create folders, so a name such as "data/file.bin" needs its parent
    // made first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> EngineFilesTest::readBytes(const std::string& name) const
{
    std::ifstream in(folder.path() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace FoundationTest
