/*
 * Implements a database object that is at the same time a parameter value, through its two base
 * classes. Load, save, clone and link release each handle the PObject part first and then the
 * value part.
 */
#include "render/PShaderParameterObject.h"

#include "core/PParser.h"

namespace Ruviv {

PClassDescriptor PShaderParameterObject::classDescriptor("SHADERPARAMETEROBJECT",
                                                         &createInstance<PShaderParameterObject>,
                                                         &PObject::classDescriptor, nullptr, 0);

PShaderParameterObject::PShaderParameterObject(PDatabase* database, const char* name)
    : PObject(database, name)
{
}

// The value's links name this object as their owner, so they are released while it still exists,
// before the base destructors run.
PShaderParameterObject::~PShaderParameterObject()
{
    (void)PShaderParameterValue::releaseLinks(this);
}

PResult PShaderParameterObject::load(PParser& parser)
{
    PResult result = PObject::load(parser);
    return result == PE_RESULT_NO_ERROR ? PShaderParameterValue::load(parser, this) : result;
}

PResult PShaderParameterObject::save(PParser& parser)
{
    PResult result = PObject::save(parser);
    // A lone value has no position in a group, so it is saved with index 0.
    return result == PE_RESULT_NO_ERROR ? PShaderParameterValue::save(parser, 0) : result;
}

PResult PShaderParameterObject::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The copied links are recorded under the clone, not under this object.
    return static_cast<PShaderParameterObject*>(clone)->copyFrom(*this, clone, handler);
}

void PShaderParameterObject::releaseLinks()
{
    PObject::releaseLinks();
    (void)PShaderParameterValue::releaseLinks(this);
}

} // namespace Ruviv
