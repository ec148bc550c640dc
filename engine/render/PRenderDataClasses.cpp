/*
 * Walks one table of class descriptors from first to last and registers each class, so the table's
 * order is the order of registration. Every row takes one of two paths: a class with an instance
 * size hands that size to its descriptor, and a class without one is registered as it is. The
 * descriptors are static objects that must be constructed before the walk starts.
 */
#include "render/PRenderDataClasses.h"

#include "core/PClassDescriptor.h"
#include "render/PCubeMapTexture.h"
#include "render/PDataBlock.h"
#include "render/PDynamicIndexSource.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInstance.h"
#include "render/PRenderInterface.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameterObject.h"
#include "render/PTexture.h"

#include <cstdint>

namespace Ruviv {

namespace {

// One row of the table. The descriptor is not const because registering changes it.
struct RenderClass
{
    PClassDescriptor* descriptor;
    // Instance size of a class with a factory; 0 for the others.
    uint32_t objectSize;
};

// Rows hold only addresses and sizes, so the table does not depend on the order in which the
// descriptors are constructed. A row for a class with a factory must give the sizeof of that same
// class, not of its base: PCubeMapTexture has its own size beside PTexture.
const RenderClass kRenderDataClasses[] = {
    {&PSegmentSet::classDescriptor, sizeof(PSegmentSet)},
    {&PRenderStream::classDescriptor, sizeof(PRenderStream)},
    {&PRenderIndexSource::classDescriptor, sizeof(PRenderIndexSource)},
    {&PRenderIndexSource::dataClass, 0},
    {&PRenderDataSource::classDescriptor, sizeof(PRenderDataSource)},
    {&PRenderDataSource::packetsClass, 0},
    {&PRenderDataSource::packetSourceClass, 0},
    {&PDynamicIndexSource::classDescriptor, sizeof(PDynamicIndexSource)},
    {&PDataBlock::classDescriptor, sizeof(PDataBlock)},
    {&PDataBlock::streamClass, 0},
    {&PDataBlock::dataClass, 0},
    {&PTexture::classDescriptor, sizeof(PTexture)},
    {&PTexture::imageClass, 0},
    {&PTexture::mipMapClass, 0},
    {&PTexture::imageBlockClass, 0},
    {&PTexture::imageBlockDataClass, 0},
    {&PCubeMapTexture::classDescriptor, sizeof(PCubeMapTexture)},
    {&PRenderInterfaceBound::classDescriptor, 0},
    {&PRenderInterface::classDescriptor, 0},
    {&PShaderGroup::classDescriptor, sizeof(PShaderGroup)},
    {&PShaderGroup::streamDefinitionClass, 0},
    {&PShaderInstance::classDescriptor, sizeof(PShaderInstance)},
    {&PShaderParameterValue::inputClass, 0},
    {&PShaderParameterDefinition::classDescriptor, 0},
    {&PShaderParameterObject::classDescriptor, sizeof(PShaderParameterObject)},
    {&PShaderGroupPass::classDescriptor, 0},
    {&PLayerUser::layerClass, 0},
    {&PShaderGroupPass::renderTargetClass, 0},
    {&PShaderProgram::codeClass, 0},
    {&PShaderProgram::codeBlockClass, 0},
    {&PShaderProgram::streamClass, 0},
    {&PShaderProgram::classDescriptor, sizeof(PShaderProgram)},
    {&PRenderInstance::classDescriptor, 0},
    {&PRenderInstance::streamClass, 0},
    {&PRenderStreamInstance::classDescriptor, sizeof(PRenderStreamInstance)},
    {&PRenderStreamInstance::sourceClass, 0},
    {&PRenderStreamInstance::streamMapClass, 0},
    {&PRenderStreamMultiInstance::classDescriptor, sizeof(PRenderStreamMultiInstance)},
};

} // namespace

void registerRenderDataClasses()
{
    for (const RenderClass& renderClass : kRenderDataClasses) {
        // sizeof is never 0 in C++, so 0 is free to mark a class that has no instance size.
        if (renderClass.objectSize != 0) {
            renderClass.descriptor->setObjectSize(renderClass.objectSize);
        } else {
            renderClass.descriptor->registerClass();
        }
    }
}

} // namespace Ruviv
