#include "Saves/ProgressServices.h"

#include "Saves/LevelList.h"
#include "Saves/SaveManager.h"

void ProgressServices::reloadAll()
{
    SaveManager::getInstance().reloadAll();
}

bool ProgressServices::hasUnlockedLaterLevel()
{
    return SaveManager::getInstance().hasProgressBeyondFirstLevel();
}

std::string ProgressServices::getLevelName(int32_t index) const
{
    return LevelList::getInstance().getLevelName(LevelList::kNormal, index);
}

void registerProgressServices()
{
    static ProgressServices services(saveServices());
    setSaveServices(&services);
}
