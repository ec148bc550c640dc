/*
 * Keeps the part of a back-end shader that is the same for every back-end: the tie to the owning
 * shader group, the test whether a pass is drawn, and the stream and parameter counts. The counts
 * come from the group in setShaderGroup or from the element's attributes in load, and both go
 * through the virtual setters so that the back-end learns of them. cloneUserData copies them
 * straight into the new object's fields instead.
 */
#include "render/PShader.h"

#include "base/PPrint.h"
#include "core/PParser.h"
#include "render/PRenderInterface.h"
#include "render/PShaderGroup.h"

namespace Ruviv {

namespace {

uint32_t streamCountId = 0;
uint32_t parameterCountId = 0;

const PAttributeDescriptor kShaderAttributes[] = {
    {"streamCount", &streamCountId, PAttributeType::Integer},
    {"parameterCount", &parameterCountId, PAttributeType::Integer},
};

} // namespace

PClassDescriptor PShader::classDescriptor("SHADER", nullptr, &PObject::classDescriptor, kShaderAttributes, 2);

PShader::PShader(PDatabase* database, const char* name) : PObject(database, name) {}

PResult PShader::setShaderGroup(PShaderGroup* group)
{
    // The owner change comes first, so a refused group leaves the counts as they were. A null
    // group still goes through setOwner but has no counts to give.
    PResult result = setOwner(group);
    if (result != PE_RESULT_NO_ERROR || group == nullptr) {
        return result;
    }
    (void)setStreamCount(group->getStreamInputCount());
    (void)setParameterCount(group->getParameterCount());
    return PE_RESULT_NO_ERROR;
}

PShaderGroup* PShader::getShaderGroup() const
{
    PObject* owner = getOwner();
    return owner != nullptr && owner->isA(&PShaderGroup::classDescriptor) ? static_cast<PShaderGroup*>(owner)
                                                                          : nullptr;
}

bool PShader::isPassEnabled(PShaderContext* context, uint32_t pass)
{
    const PShaderGroup* group = getShaderGroup();
    const PShaderGroupPass* groupPass = group != nullptr ? group->getPass(pass) : nullptr;
    // One common bit is enough: a pass mask of 6 and a context mask of 2 give 2, so the pass is
    // drawn; with a context mask of 1 the result is 0.
    return context != nullptr && groupPass != nullptr &&
           (groupPass->getPassConfigMask() & context->getPassMask()) != 0;
}

PResult PShader::load(PParser& parser)
{
    int32_t streams = 0;
    int32_t parameters = 0;
    // Both counts are checked before either is stored, so a refused element changes neither.
    if (!parser.getAttributeValue(streamCountId, &streams) ||
        !parser.getAttributeValue(parameterCountId, &parameters) || streams < 0 ||
        streams > kMaximumLoadedCount || parameters < 0 || parameters > kMaximumLoadedCount) {
        printf("PShader::load : %s: a SHADER needs \"streamCount\" and \"parameterCount\" from 0 to %d\n",
               getName() != nullptr ? getName() : "?", kMaximumLoadedCount);
        return PE_RESULT_CORRUPT_DATA;
    }
    (void)setStreamCount(static_cast<uint32_t>(streams));
    (void)setParameterCount(static_cast<uint32_t>(parameters));
    return PObject::load(parser);
}

PResult PShader::save(PParser& parser)
{
    const auto streams = static_cast<int32_t>(streamCount);
    const auto parameters = static_cast<int32_t>(parameterCount);
    PResult result = parser.setAttributeValue(streamCountId, PAttributeType::Integer, &streams);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(parameterCountId, PAttributeType::Integer, &parameters);
    }
    return result == PE_RESULT_NO_ERROR ? PObject::save(parser) : result;
}

PResult PShader::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PShader*>(clone);
    // The virtual setters do not run here, so tables a back-end sizes by the counts are left to
    // its own override.
    copy->streamCount = streamCount;
    copy->parameterCount = parameterCount;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
