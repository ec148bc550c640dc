/*
 * Sets up the render module, the base fixture and a new database before a test, then removes the
 * database and resets the default alpha after it.
 */
#include "ImageReaderTestSupport.h"

#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "framework/PPNGReader.h"
#include "render/PRenderModule.h"
#include "render/PTexture.h"

namespace FrameworkTest {

void ImageReaderFixture::SetUp()
{
    ASSERT_EQ(Ruviv::registerEngineModule(Ruviv::getRenderEngineModule()), Ruviv::PE_RESULT_NO_ERROR);
    FrameworkFixture::SetUp();
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("images", nullptr, databaseId), Ruviv::PE_RESULT_NO_ERROR);
    database = Ruviv::PDatabaseRegistry::getDatabase(databaseId);
    Ruviv::setImageDefaultAlpha(kTestAlpha);
}

void ImageReaderFixture::TearDown()
{
    Ruviv::setImageDefaultAlpha(0x80);
    // The id is still 0 when an assertion stopped SetUp before createDatabase; TearDown runs even
    // then.
    if (databaseId != 0) {
        (void)Ruviv::PDatabaseRegistry::removeDatabase(databaseId);
    }
    FrameworkFixture::TearDown();
}

size_t ImageReaderFixture::textureCount() const
{
    // Counts by walking the database, so the cost grows with its textures.
    size_t count = 0;
    for (Ruviv::PDatabaseListableIterator<Ruviv::PTexture> it(database); it.isValid(); it.next()) {
        ++count;
    }
    return count;
}

} // namespace FrameworkTest
