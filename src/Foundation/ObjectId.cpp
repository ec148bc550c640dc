/*
 * Compares, prints and stores ids made of a chunk name and a number; the validity flag takes part
 * in comparison but is not saved.
 */
#include "Foundation/ObjectId.h"

#include "Foundation/BaseFile.h"

#include <algorithm>
#include <utility>

ObjectId::ObjectId(std::string chunkName, int32_t number)
    : valid(true), chunkName(std::move(chunkName)), number(number)
{
}

bool ObjectId::operator==(const ObjectId& other) const
{
    return valid && other.valid && number == other.number && chunkName == other.chunkName;
}

std::string ObjectId::describe() const
{
    if (!valid) {
        return "no ID";
    }
    return chunkName + ", object " + std::to_string(number);
}

void ObjectId::save(BaseFile& file) const
{
    file.writeString(chunkName);
    file.writeInt(number);
}

ObjectId ObjectId::load(BaseFile& file)
{
    // The name is read into a local first because function arguments are evaluated in no specified
    // order, and the file holds the name before the number.
    std::string name = file.readString();
    const int32_t number = file.readInt();
    return ObjectId(std::move(name), number);
}

bool containsObjectId(const std::vector<ObjectId>& ids, const ObjectId& id)
{
    return std::any_of(ids.begin(), ids.end(), [&id](const ObjectId& other) { return other == id; });
}
