#pragma once

#include "Foundation/Vector2.h"
#include "Server/PhysicsBox.h"
#include "Server/ServerObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Level;

// A server object with a box of the given size at the given centre, solid against every type (or,
// with touchOnly, touching every type without blocking it). It writes the box's reports and its
// contacts into its own list, then answers them as the base object does.
class BoxObject : public ServerObject
{
public:
    BoxObject(Level* level, const Vector2& centre, const Vector2& size, int32_t objectType = 1,
              bool touchOnly = false);

    std::unique_ptr<StatePacket> makeStatePacket() override;
    void onWarped(PhysicsBox* box) override;
    void onRegionCrossed(PhysicsBox* box, int axis, float x, float y, int cellKind) override;
    void onBumped(PhysicsBox* box, float speed) override;
    void onHardLanding(PhysicsBox* box, float speed) override;
    void onTikTak(PhysicsBox* box, float force, float left, float right, float y) override;
    void onLaunched(PhysicsBox* box, float force) override;
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;

    PhysicsBox& physics() { return *getBox(); }
    // The reports' names in order: "warped", "crossed", "bumped", "landing", "tiktak", "launched",
    // "contact", "contact end".
    std::vector<std::string> reports;
    // When set, each report is also written there as "<runtime id> <report>".
    std::vector<std::string>* log = nullptr;
    // The arguments of the last report of each kind.
    float lastSpeed = 0.0f;
    // The speed of every hard landing, in order.
    std::vector<float> landingSpeeds;
    float lastForce = 0.0f;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    float lastY = 0.0f;
    int lastAxis = -1;
    int lastKind = -1;
    float lastX = 0.0f;
    float lastHalfDepth = 0.0f;
    bool lastWasOverlapping = false;
    // Runs inside onContact, after the report.
    std::function<void()> duringContact;
    // Whether the base answers the reports (queueing their messages).
    bool answers = true;

private:
    void report(const char* name);
};

// Hands the object to the server's collection and flushes, so it is in the world at once.
BoxObject* addToWorld(std::unique_ptr<BoxObject> object);
