#pragma once

#include "animation/PModifierNetworkInstance.h"

#include <cstdint>

namespace Ruviv {

// A modifier network instance drawn instanceCount times with one instanced draw
// ("MODIFIERNETWORKMULTIINSTANCE"); the network runs once per frame, so packet networks and
// packetised sources are refused. Main thread.
class PModifierNetworkMultiInstance : public PModifierNetworkInstance
{
public:
    static PClassDescriptor classDescriptor;

    PModifierNetworkMultiInstance(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    uint32_t getInstanceCount() const { return instanceCount; }
    void setInstanceCount(uint32_t n) { instanceCount = n; }

    // 5 for a network with packet modifiers (the previous network stays).
    [[nodiscard]] PResult setNetwork(PModifierNetwork* newNetwork, bool discardInputs) override;
    // 3 out of range, 5 for a source with packets.
    [[nodiscard]] PResult setSource(uint32_t i, PRenderDataSource* source, PLinkHandler& handler) override;
    bool draw(PRenderInterface& renderInterface) override;
    bool render(PRenderInterface& renderInterface, uintptr_t value) override;

    // 6 without "instanceCount".
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    uint32_t instanceCount = 0;
};

} // namespace Ruviv
