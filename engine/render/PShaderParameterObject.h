#pragma once

#include "core/PObject.h"
#include "render/PShaderParameter.h"

namespace Ruviv {

// A named database object whose whole content is one parameter value ("SHADERPARAMETEROBJECT"):
// a shared value that parameters link to through their object field. Main thread, or the loading
// thread of its database.
class PShaderParameterObject : public PObject, public PShaderParameterValue
{
public:
    static PClassDescriptor classDescriptor;

    PShaderParameterObject(PDatabase* database, const char* name);
    ~PShaderParameterObject() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // The value comes from the "SHADERINPUT" child (6 when it is missing).
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
};

} // namespace Ruviv
