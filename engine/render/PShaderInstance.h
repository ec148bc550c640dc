#pragma once

#include "core/PObject.h"
#include "render/PShaderParameterGroup.h"

#include <cstdint>

namespace Ruviv {

class PShaderGroup;

// A material applied to geometry ("SHADERINSTANCE"): a link to its shader group plus the values
// that differ from the group's defaults, and a render sort priority made from the group's class
// and the instance's textures. Main thread; a loading thread creates and loads instances while
// their database loads.
class PShaderInstance : public PObject, public PShaderParameterGroup
{
public:
    static PClassDescriptor classDescriptor;

    PShaderInstance(PDatabase* database, const char* name);
    ~PShaderInstance() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // 23 when a group is linked already; the link's failure; then the priority and the parameter
    // count follow the group.
    [[nodiscard]] PResult setShaderGroup(PShaderGroup* group, PLinkHandler& handler);
    PShaderGroup* getShaderGroup() const { return shaderGroup; }
    // The group's definition; null without a group.
    const PShaderParameterDefinition* getParameterDefinition(uint32_t index) const override;

    // Top four bits from the group's class, bits 12-27 from the names of the textures set.
    void updateRenderSortPriority();
    uint32_t getRenderSortPriority() const { return renderSortPriority; }
    void setRenderSortPriority(uint32_t priority) { renderSortPriority = priority; }

    // Texture setters that keep the priority current (the NoUpdate form leaves it).
    [[nodiscard]] PResult setParameterObject(uint32_t index, PTexture* texture, PLinkHandler& handler);
    [[nodiscard]] PResult setParameterObjectByName(const char* name, PTexture* texture, uint32_t start,
                                                   PLinkHandler& handler);
    [[nodiscard]] PResult setParameterObjectByNameNoUpdate(const char* name, PTexture* texture,
                                                           uint32_t start, PLinkHandler& handler);
    // Copies the values of every named parameter (set here, or the group's default when the
    // target's group does not provide its own of that name and type) to target by name. 21 without
    // a group; 13 when memory runs out; other failures of single values are skipped.
    [[nodiscard]] PResult copyParameterValuesTo(PShaderInstance& target, PLinkHandler& handler);

    // 6 for a missing attribute or a malformed value.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // 22 when the values no longer fit the group (count, type or format width).
    [[nodiscard]] PResult onCloneComplete() override;

private:
    PShaderGroup* shaderGroup = nullptr;
    uint32_t renderSortPriority = 0;
};

} // namespace Ruviv
