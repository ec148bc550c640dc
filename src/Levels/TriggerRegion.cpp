/*
 * Shifts a named rectangle relative to its current place, so repeated moves add up.
 */
#include "Levels/TriggerRegion.h"

#include <utility>

TriggerRegion::TriggerRegion(std::string name, const Rectanglei& area) : name(std::move(name)), area(area) {}

void TriggerRegion::move(int32_t columns, int32_t rows)
{
    area.translate(Vector2i(columns, rows));
}
