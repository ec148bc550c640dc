/*
 * Keeps one database id in a file-local variable behind a setter and getter.
 */
#include "Presentation/MainRenderDatabase.h"

namespace {

uint32_t mainRenderDatabase = 0;

} // namespace

void setMainRenderDatabase(uint32_t databaseId)
{
    mainRenderDatabase = databaseId;
}

uint32_t getMainRenderDatabase()
{
    return mainRenderDatabase;
}
