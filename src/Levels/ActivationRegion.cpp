#include "Levels/ActivationRegion.h"

#include <utility>

ActivationRegion::ActivationRegion(std::string name, const Rectanglei& area) : name(std::move(name)), area(area) {}

void ActivationRegion::move(int32_t columns, int32_t rows)
{
    area.translate(Vector2i(columns, rows));
}
