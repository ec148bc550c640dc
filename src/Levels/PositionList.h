#pragma once

#include "Levels/CameraData.h"
#include "Levels/ColorShift.h"
#include "Levels/MusicZone.h"

#include "Foundation/Vector2.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// The key a position list sorts its records by: the record's world x.
inline float positionKey(const CameraData& record)
{
    return record.position.x;
}
inline float positionKey(const ColorShift& record)
{
    return record.position.x;
}
inline float positionKey(const MusicZone& record)
{
    return record.position.x;
}
inline float positionKey(const Vector2& point)
{
    return point.x;
}

// The records of one kind that the level's chunks place (camera points, colour shifts, music zones,
// start points), owned and kept in ascending order of their world x, and the pair of records around
// an x. Main thread only.
template <class Record> class PositionList
{
public:
    // The records around an x: previous the last one at or left of it, next the first one right of
    // it (either null), and t how far x lies from previous towards next (0 to 1 when both exist).
    struct Neighbours
    {
        const Record* previous = nullptr;
        const Record* next = nullptr;
        float t = 0.0f;
        // The list index of next (of previous + 1 when there is no next): the records before previous
        // and after next lie at index - 2 and index + 1.
        size_t index = 0;
    };

    // Appends the record and sorts the list again.
    void add(std::unique_ptr<Record> record)
    {
        records.push_back(std::move(record));
        std::stable_sort(records.begin(), records.end(),
                         [](const auto& a, const auto& b) { return positionKey(*a) < positionKey(*b); });
    }
    void clear() { records.clear(); }
    bool empty() const { return records.empty(); }
    size_t size() const { return records.size(); }
    const Record& at(size_t index) const { return *records[index]; }

    // Neighbours of x; two records closer than 0.01 apart count as 0.01 apart, so t stays finite.
    Neighbours find(float x) const
    {
        Neighbours found;
        if (records.empty()) {
            return found;
        }
        // A NaN position compares false with every key: it counts as one before the first record.
        if (!(x >= positionKey(*records.front()))) {
            found.next = records.front().get();
            found.t = 1.0f;
            return found;
        }
        if (x >= positionKey(*records.back())) {
            found.previous = records.back().get();
            found.index = records.size();
            return found;
        }
        size_t index = 1;
        while (positionKey(*records[index]) <= x) {
            ++index;
        }
        found.previous = records[index - 1].get();
        found.next = records[index].get();
        found.index = index;
        const float previousKey = positionKey(*found.previous);
        found.t = (x - previousKey) / std::max(positionKey(*found.next) - previousKey, 0.01f);
        return found;
    }

    // The record one place before or after record in the list; null at either end or for a record the
    // list does not hold.
    const Record* before(const Record* record) const { return neighbour(record, -1); }
    const Record* after(const Record* record) const { return neighbour(record, 1); }
    // The records one place before the previous and one after the next of found; null past either end.
    const Record* beforePrevious(const Neighbours& found) const
    {
        return found.previous != nullptr && found.index >= 2 ? records[found.index - 2].get() : nullptr;
    }
    const Record* afterNext(const Neighbours& found) const
    {
        return found.next != nullptr && found.index + 1 < records.size() ? records[found.index + 1].get() : nullptr;
    }

    // The list's own record, to change in place; null for a record the list does not hold. Changing
    // its x would break the order.
    Record* edit(const Record* record)
    {
        auto found = std::find_if(records.begin(), records.end(),
                                  [record](const auto& r) { return r.get() == record; });
        return found != records.end() ? found->get() : nullptr;
    }

private:
    const Record* neighbour(const Record* record, ptrdiff_t step) const
    {
        auto found = std::find_if(records.begin(), records.end(),
                                  [record](const auto& r) { return r.get() == record; });
        if (found == records.end()) {
            return nullptr;
        }
        const ptrdiff_t index = (found - records.begin()) + step;
        return index >= 0 && index < ptrdiff_t(records.size()) ? records[size_t(index)].get() : nullptr;
    }

    std::vector<std::unique_ptr<Record>> records;
};
