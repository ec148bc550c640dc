#include "Client/ClientGravityLeak.h"

#include "Client/ClientSeams.h"
#include "Client/GravityBlob.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/BubblePaletteControllers.h"

#include <algorithm>
#include <numbers>

namespace {

// The leaks alive, which the client services' leak question can walk. Main thread only.
int32_t liveLeaks = 0;

} // namespace

ClientGravityLeak::ClientGravityLeak(const GravityLeakPacket& message)
    : ClientObject(message), rippleAmplitude(GRAVITY_LEAKS_RIPPLE_AMPLITUDE_UNOCCUPIED)
{
    model.reset(Model::createFromFile(level, "gravity_blob.ruvv", 0, Vector2i(0, 0), Vector2i(0, 0), -1));
    model->setDepth(Z_DEPTHS_FIN);
    // A leak made where the tile kind is 0, the mirrored world, shows the lower part's background.
    paletteController = new GravityLeakPaletteController(*model, message.direction > 0.0f ? 1 : 0);
    model->setPaletteController(paletteController);
    model->setUniformScale(1.0f);
    model->setRotationX(std::numbers::pi_v<float> / 2.0f);
    // GRAVITY_LEAKS_RADIUS wide at scale 1, so the leak shows the circle it answers for.
    fitGravityBlob(*model);
    model->setDepth(Z_DEPTHS_GRAVITY_LEAKS);
    noteClientGravityLeaksAlive(++liveLeaks);
}

ClientGravityLeak::~ClientGravityLeak()
{
    noteClientGravityLeaksAlive(--liveLeaks);
}

void ClientGravityLeak::applyState(const StatePacket& message, float)
{
    const auto& state = static_cast<const GravityLeakPacket&>(message);
    model->setPosition(state.position.x, state.position.y);
    scale = state.radius / GRAVITY_LEAKS_RADIUS;
    model->setUniformScale(scale);
    occupied = state.hasContents;
}

void ClientGravityLeak::update(float frameTime)
{
    model->setUniformScale(scale);
    model->update(frameTime);
    paletteController->update(frameTime);
    const float change = frameTime * GRAVITY_LEAKS_RIPPLE_AMPLITUDE_CHANGE_SPEED;
    rippleAmplitude += occupied ? change : -change;
    rippleAmplitude = std::clamp(rippleAmplitude, GRAVITY_LEAKS_RIPPLE_AMPLITUDE_UNOCCUPIED,
                                 GRAVITY_LEAKS_RIPPLE_AMPLITUDE_OCCUPIED);
    paletteController->setMaxAmplitude(rippleAmplitude);
}

ClientGravityLeakSpawner::ClientGravityLeakSpawner(const GravityLeakSpawnerPacket& message)
    : ClientObject(message)
{
}
