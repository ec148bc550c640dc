#pragma once

#include "base/PCompactArray.h"
#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

// The morph weights that animation attaches to a modifier network instance as user data
// ("MORPHMODIFIERWEIGHTS"): one weight per render data source of the instance. Main thread, under
// the database's lock.
class PMorphModifierWeightsUserDataObject : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor weightsClass;

    PMorphModifierWeightsUserDataObject(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    uint32_t getWeightCount() const { return weights.getCount(); }
    // New weights are 0; 13 without memory (nothing changes).
    [[nodiscard]] PResult setWeightCount(uint32_t count);
    // 3 when the index is not below the count.
    [[nodiscard]] PResult setWeight(uint32_t index, float value);
    // 0 past the count, so a source without a weight drops out of the mix.
    float getWeight(uint32_t index) const;

    // 6 without "weightCount", or without the "WEIGHTS" child a non-zero count needs; the parser's
    // failure while the weights are read.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    [[nodiscard]] PResult readWeights(PParser& parser, uint32_t count);

    PCompactArray<float> weights;
};

} // namespace Ruviv
