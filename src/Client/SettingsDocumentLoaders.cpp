/*
 * Registers a create and a destroy function for each of two settings types with the content
 * manager, both produced by one pair of templates.
 */
#include "Client/SettingsDocumentLoaders.h"

#include "Client/LevelmanSettings.h"
#include "Client/TotemSettings.h"
#include "Presentation/ContentManager.h"

namespace {

template <typename T> T* loadDocument(const std::string& name)
{
    return new T(name);
}

// Deletes through the concrete type, so it must be paired with the loadDocument of the same T.
template <typename T> void destroyDocument(T* document)
{
    delete document;
}

} // namespace

void registerSettingsDocumentLoaders()
{
    ContentManager& content = ContentManager::getInstance();
    content.setLevelManSettingsLoader({loadDocument<LevelmanSettings>, destroyDocument<LevelmanSettings>});
    content.setTotemSettingsLoader({loadDocument<TotemSettings>, destroyDocument<TotemSettings>});
}
