/*
 * Registers the run-time class descriptors of the document objects of this namespace, one after
 * another, from a single fixed table. The descriptors are static objects that belong to their
 * classes; the table holds only their addresses, and its order is the order of registration. A
 * class derived later needs its own entry below that of the class its descriptor names as parent.
 */
#include "collada/loader/PColladaDocumentObjects.h"
#include "collada/older/DAEAnimation.h"
#include "collada/older/DAEArray.h"
#include "collada/older/DAECamera.h"
#include "collada/older/DAEInputGroup.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAEMesh.h"
#include "collada/older/DAENode.h"
#include "collada/older/DAEProgram.h"
#include "collada/older/DAESkin.h"
#include "collada/older/DAESource.h"

namespace Ruviv::PCollada {

// The descriptors are static objects built with constructors in several source files, whose order
// of construction the language leaves open, so this has to run after static initialisation and not
// from another static object's constructor.
void registerDocumentObjectClasses()
{
    // Parents before their children.
    PClassDescriptor* const kClasses[] = {
        &DAEBase::classDescriptor,           &DAEParameter::classDescriptor,
        &DAEParameterGroup::classDescriptor, &DAETechnique::classDescriptor,
        &DAEExtra::classDescriptor,          &DAEAsset::classDescriptor,
        &DAEController::classDescriptor,     &DAEArray::classDescriptor,
        &DAEFloatArray::classDescriptor,     &DAEIntArray::classDescriptor,
        &DAENameArray::classDescriptor,      &DAEBoolArray::classDescriptor,
        &DAEInput::classDescriptor,          &DAEAccessor::classDescriptor,
        &DAESource::classDescriptor,         &DAEInputGroup::classDescriptor,
        &DAEVertices::classDescriptor,       &DAECombiner::classDescriptor,
        &DAESegment::classDescriptor,        &DAEMesh::classDescriptor,
        &DAEImage::classDescriptor,          &DAETexture::classDescriptor,
        &DAEMaterial::classDescriptor,       &DAECamera::classDescriptor,
        &DAELight::classDescriptor,          &DAENodeTransform::classDescriptor,
        &DAENodeTranslate::classDescriptor,  &DAENodeRotate::classDescriptor,
        &DAENodeScale::classDescriptor,      &DAENodeSkew::classDescriptor,
        &DAENodeMatrix::classDescriptor,     &DAENodeLookat::classDescriptor,
        &DAENode::classDescriptor,           &DAEEntry::classDescriptor,
        &DAECode::classDescriptor,           &DAEProgram::classDescriptor,
        &DAESkin::classDescriptor,           &DAESampler::classDescriptor,
        &DAEChannel::classDescriptor,        &DAEAnimation::classDescriptor,
    };
    // Walks the table from the front: DAEParameterGroup stands third, so it is registered well
    // before DAETexture and DAEMaterial, whose descriptors name it as parent.
    for (PClassDescriptor* descriptor : kClasses) {
        descriptor->registerClass();
    }
}

} // namespace Ruviv::PCollada
