#include "GLShaderTestSupport.h"
#include "support/MemoryStream.h"

#include "core/PLinkResolver.h"
#include "render/PRenderInstance.h"
#include "render/PRenderInterface.h"
#include "render/PRenderQueue.h"
#include "render/PShader.h"
#include "render/gl/PUtilityCoreGL.h"

namespace GLTest {

void GLShaderFixture::SetUp()
{
    Ruviv::registerCoreGLUtility();
    GLFixture::SetUp();
}

void drawList(Ruviv::PRenderInterface& renderInterface, Ruviv::PShaderContext* context,
              Ruviv::PRenderQueueEntry* entry)
{
    for (; entry != nullptr; entry = entry->getNext()) {
        Ruviv::PRenderInstance* instance = entry->instance;
        Ruviv::PShaderInterface* shader = renderInterface.getShaderInterface(instance->getShaderGroup());
        ASSERT_NE(shader, nullptr);
        const uint32_t passes = shader->beginShader(context);
        for (uint32_t pass = 0; pass < passes; ++pass) {
            if (!shader->isPassEnabled(context, pass) || !shader->beginPass(context, pass)) {
                continue;
            }
            EXPECT_TRUE(shader->bindShaderInstance(context, instance->getShaderInstance()));
            if (shader->bindRenderInstance(context, instance)) {
                if (shader->bindStreams(context, instance)) {
                    EXPECT_TRUE(instance->draw(renderInterface)) << instance->getName();
                    EXPECT_TRUE(shader->unbindStreams(context, instance));
                }
                EXPECT_TRUE(shader->unbindRenderInstance(context, instance));
            }
            EXPECT_TRUE(shader->unbindShaderInstance(context, instance->getShaderInstance()));
            EXPECT_TRUE(shader->endPass(context, pass));
        }
        EXPECT_TRUE(shader->endShader(context));
    }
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
