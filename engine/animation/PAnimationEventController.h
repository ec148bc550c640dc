#pragma once

#include "animation/PAnimationDataSource.h"

namespace Ruviv {

class PAnimationEventList;
class PTimeController;

// Delivers the events of an event list to the network instance's event hook as the time of its
// time controller passes them ("ANIMATIONEVENTCONTROLLER"). It writes no slots: all its work
// happens in buildPacket, on the main thread, so that the hook never runs inside an evaluation job.
class PAnimationEventController : public PAnimationDataSource
{
public:
    static PClassDescriptor classDescriptor;

    // The per-instance data: the instance that last built a packet and the window being delivered.
    struct InstanceData
    {
        PAnimationEventHook* instance = nullptr;
        float previousTime = 0.0f;
        float currentTime = 0.0f;
    };

    PAnimationEventController(PDatabase* database, const char* name);
    ~PAnimationEventController() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Null clears the link; the handler's result.
    [[nodiscard]] PResult setEventList(PAnimationEventList* list, PLinkHandler& handler);
    [[nodiscard]] PResult setTimeController(PTimeController* controller, PLinkHandler& handler);
    PAnimationEventList* getEventList() const { return animationEventlist; }
    PTimeController* getTimeController() const { return timeController; }

    uint32_t getInputCount() const override { return 1; }
    PObject* getInput(uint32_t index) const override;
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

    uint32_t getInstanceDataSize() const override { return sizeof(InstanceData); }
    // Fires the events from the previous delivery's time to the controller's time (both included)
    // into `instance`; never a packet.
    void* buildPacket(PAnimationEventHook* instance, uint32_t& size, void* instanceData) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override;

    // 6 without "animationEventlist" or "timeController"; a link request's result.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    PAnimationEventList* animationEventlist = nullptr;
    PTimeController* timeController = nullptr;
};

} // namespace Ruviv
