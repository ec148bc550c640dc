/*
 * Puts machine parts and valves into a test scene and steps its world; the scene keeps every
 * record it makes, because the objects hold plain pointers to them.
 */
#include "MachineTestSupport.h"

#include "ScriptTestObjects.h"

#include "Networking/ObjectType.h"
#include "Server/ServerMachine.h"
#include "Server/ServerValve.h"

ServerMachine* MachineScene::addPart(const Vector2& position, const Vector2& size, int32_t tag,
                                     const std::string& trigger, float force)
{
    auto record = std::make_unique<MachineData>("part", position, size, tag, true, Vector2(1.0f, 2.0f), 5.0f,
                                                40, false, force);
    // Trigger and theme are set before the machine is built from the record.
    record->setTrigger(trigger);
    record->setTheme("rust");
    auto* made = joinWorld(std::make_unique<ServerMachine>(grid.level(), record.get(), -1));
    // Moving the owner leaves the record at the same address, so the machine's pointer stays
    // valid.
    records.push_back(std::move(record));
    return made;
}

ServerValve* MachineScene::addValve(const Vector2& position, const Vector2& size, int32_t tag, bool finalBoss)
{
    auto record = std::make_unique<MachineComponentData>("valve", position, size, int32_t(ObjectType::Valve),
                                                         tag, finalBoss, 0.0f);
    auto* made = joinWorld(std::make_unique<ServerValve>(grid.level(), record.get(), -1));
    // Kept for the same reason as a part's record.
    records.push_back(std::move(record));
    return made;
}

void MachineScene::frames(int count, float dt)
{
    // A count of zero or less steps nothing.
    for (int frame = 0; frame < count; ++frame) {
        serverFrame(world, dt);
    }
}
