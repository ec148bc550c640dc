#include "GLShaderTestSupport.h"
#include "support/MemoryStream.h"

#include "core/PLinkResolver.h"
#include "render/gl/PUtilityCoreGL.h"

namespace GLTest {

void GLShaderFixture::SetUp()
{
    Ruviv::registerCoreGLUtility();
    GLFixture::SetUp();
}

std::vector<uint8_t> saveDatabase(Ruviv::PDatabase* database, bool binary)
{
    TestSupport::MemoryStream stream(std::vector<uint8_t>{});
    EXPECT_EQ(database->saveToStream(&stream, binary), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(stream.close());
    return stream.written;
}

Ruviv::PResult loadDatabase(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes)
{
    TestSupport::MemoryStream stream(bytes);
    database->getLock().lockExclusive();
    Ruviv::PResult result = database->loadFromStream(&stream);
    database->getLock().unlockExclusive();
    database->setLoaded();
    (void)Ruviv::PLinkResolver::resolvePendingLinksOfDatabase(database->getId());
    return result;
}

std::string textOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace GLTest
