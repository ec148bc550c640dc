/*
 * Reads the texture coordinates a node would draw back out of its render instance, and compares
 * two transforms element by element within a tolerance.
 */
#include "EyeTestSupport.h"

#include "Presentation/SceneGeometryNode.h"

#include "render/PRenderDataSource.h"
#include "render/PRenderInstance.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"

#include <cstring>

namespace ClientTest {

std::vector<float> drawnTexCoords(const SceneGeometryNode* node)
{
    const Ruviv::PRenderInstance* instance =
        node != nullptr && node->renderNode != nullptr ? node->renderNode->getFirstRenderInstance() : nullptr;
    // A missing node, render node or instance ends here with an empty result, and the type check
    // is what makes the cast below valid.
    if (instance == nullptr || !instance->getType()->isA(&Ruviv::PRenderStreamInstance::classDescriptor)) {
        return {};
    }
    const Ruviv::PRenderDataSource* source =
        static_cast<const Ruviv::PRenderStreamInstance*>(instance)->getSource(0);
    for (uint32_t i = 0; source != nullptr && i < source->getStreamCount(); ++i) {
        const Ruviv::PRenderStream* stream = source->getStream(i);
        // The first st stream that has data wins; a source without one gives an empty result.
        if (stream != nullptr && stream->getRenderType() == &Ruviv::PRenderType::st && stream->getData()) {
            // Two floats per element, copied as tightly packed pairs: 4 elements give 8 values.
            std::vector<float> values(size_t(stream->getElementCount()) * 2);
            std::memcpy(values.data(), stream->getData(), values.size() * sizeof(float));
            return values;
        }
    }
    return {};
}

void expectMatrixNear(const Vectormath::Aos::Matrix4& actual, const Vectormath::Aos::Matrix4& expected,
                      float tolerance)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // A mismatch doesn't stop the loops, so one call reports each differing element,
            // column first.
            EXPECT_NEAR(actual.getElem(column, row), expected.getElem(column, row), tolerance)
                << "element (" << column << ", " << row << ")";
        }
    }
}

} // namespace ClientTest
