/*
 * Wraps one shader group: the constructor fetches it from the content catalogue, and the methods
 * hand out its first pass, make instances of it or switch on its blending. These methods cope with
 * a missing group by returning null or doing nothing. The group is shared, so the state set in
 * enableBlending reaches whoever else uses it.
 */
#include "Presentation/Shader.h"

#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"

#include "Foundation/DatabaseHolds.h"

#include "core/PUniqueName.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"

#include <utility>

namespace {

// The engine's blend factors ONE and ONE_MINUS_SRC_ALPHA.
constexpr uint32_t kBlendOne = 1;
constexpr uint32_t kBlendOneMinusSourceAlpha = 7;
// The lowest sort priority as the engine orders them: only the top bit set.
constexpr uint32_t kLowestSortPriority = 0x80000000u;

} // namespace

Shader::Shader(std::string name, std::string vertexProgram, std::string fragmentProgram)
    : name(std::move(name)), vertexProgram(std::move(vertexProgram)),
      fragmentProgram(std::move(fragmentProgram))
{
    // The parameters of the same names were moved from above, so only the members, reached through
    // this->, still hold the strings.
    group =
        ContentManager::getInstance().getShaderGroup(this->vertexProgram, this->fragmentProgram, this->name);
}

Ruviv::PShaderGroupPass* Shader::getFirstPass() const
{
    return group != nullptr ? group->getPass(0) : nullptr;
}

Ruviv::PShaderInstance* Shader::createShaderInstance() const
{
    if (group == nullptr) {
        return nullptr;
    }
    const uint32_t databaseId = getMainRenderDatabase();
    Ruviv::PDatabase* database = lockDatabase(databaseId, kDatabaseExclusive);
    Ruviv::PShaderInstance* instance = nullptr;
    if (database != nullptr) {
        Ruviv::PUniqueName instanceName(database, "%s_shader", name.c_str());
        if (instanceName.c_str() != nullptr) {
            instance = group->createShaderInstance(database, instanceName.c_str(), nullptr);
        }
    }
    unlockDatabase(databaseId);
    return instance;
}

void Shader::enableBlending()
{
    if (group == nullptr) {
        return;
    }
    group->setInstancesRequireSorting(true);
    group->setDefaultRenderSortPriority(kLowestSortPriority);
    for (uint32_t pass = 0; pass < group->getPassCount(); ++pass) {
        // Colours are expected premultiplied: a source of 0.5 with alpha 0.5 over a destination of
        // 1.0 gives 0.5 + 1.0 * 0.5 = 1.0.
        group->getPass(pass)->setBlendState(true, kBlendOne, kBlendOneMinusSourceAlpha);
    }
}
