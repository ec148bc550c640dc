#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BaseFile;

// Names one object placed in a level the same way on both machines and in a saved game: the chunk
// that placed it and its number within that chunk. A plain value; a default-made id names nothing.
// Any thread.
class ObjectId
{
public:
    ObjectId() = default;
    // A valid id; the chunk's build passes make them.
    ObjectId(std::string chunkName, int32_t number);

    // True only when both are valid with equal chunk names and numbers: an invalid id equals nothing,
    // not even itself.
    bool operator==(const ObjectId& other) const;
    // "<chunk>, object <number>", or "no ID" for an invalid id.
    std::string describe() const;
    // The chunk name with the file's string form, then the number.
    void save(BaseFile& file) const;
    // Reads what save wrote; the result is always valid, whatever the file held.
    static ObjectId load(BaseFile& file);

    bool valid = false;
    std::string chunkName;
    int32_t number = 0;
};

// True when an element of ids equals id (so an invalid id is never found).
bool containsObjectId(const std::vector<ObjectId>& ids, const ObjectId& id);
