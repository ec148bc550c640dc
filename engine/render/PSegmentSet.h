#pragma once

#include "base/PCompactArray.h"
#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PRenderDataSource;

// The segments of one mesh ("SEGMENTSET"): a list of render data sources it owns. Main thread,
// under the database's lock.
class PSegmentSet : public PObject
{
public:
    static PClassDescriptor classDescriptor;

    PSegmentSet(PDatabase* database, const char* name);
    // Deletes its data sources.
    ~PSegmentSet() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Growing appends empty entries (13 without memory); shrinking cuts the array, and the sources
    // that drop out stay in the database without owner.
    [[nodiscard]] PResult setSegmentCount(uint32_t n);
    // 3 when i is out of range, 5 for a source that has an owner already; else the set owns it (the
    // owner change's failure is returned) and stores it.
    [[nodiscard]] PResult setRenderDataSource(uint32_t i, PRenderDataSource* source);
    PRenderDataSource* getRenderDataSource(uint32_t i) const;
    uint32_t getSegmentCount() const { return sources.getCount(); }

    // 6 for a missing "segmentCount" or a child that is not a render data source.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // Copies each source through the handler; failures of these steps are not reported.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    PCompactArray<PRenderDataSource*> sources;
};

} // namespace Ruviv
