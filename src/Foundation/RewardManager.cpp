/*
 * Keeps the registered pointer; passing null to setInstance unregisters the manager.
 */
#include "Foundation/RewardManager.h"

namespace {

RewardManager* current = nullptr;

} // namespace

void RewardManager::setInstance(RewardManager* manager)
{
    current = manager;
}

RewardManager* RewardManager::instance()
{
    return current;
}
