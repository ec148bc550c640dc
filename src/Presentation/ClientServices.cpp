/*
 * Default answers for what the game asks of its client world, so the game can run with no client
 * registered. The current pointer starts at a file-local object, and setClientServices swaps in an
 * implementation or returns to that object, which lets getClientServices dereference without a
 * test. The virtuals that are not pure get their bodies here, so an implementation inherits a
 * neutral answer (false, null, 0 or nothing) for whatever it leaves out.
 */
#include "Presentation/ClientServices.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "client services";

class EmptyClientServices final : public ClientServices
{
public:
    void init(const std::vector<uint32_t>&, int32_t) override { logEmptySeam(kSeamName); }
    void hideDatabase(uint32_t) override { logEmptySeam(kSeamName); }
    bool isDatabaseHidden(uint32_t) override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    bool getPlayerPosition(int32_t, Vector2&) override
    {
        logEmptySeam(kSeamName);
        return false;
    }
};

EmptyClientServices emptyServices;

} // namespace

// The address of a static object is a constant, so this pointer is set before any dynamic
// initialiser runs and a static constructor elsewhere already finds it non-null.
ClientServices* client_services_detail::current = &emptyServices;

void ClientServices::shutdown() {}

void ClientServices::clearObjects()
{
    logEmptySeam(kSeamName);
}

// Returns without a log line, so a frame loop may call it while there is no client.
void ClientServices::update(float) {}

bool ClientServices::hasFirstPlayer()
{
    return false;
}

Camera* ClientServices::getCamera()
{
    return nullptr;
}

bool ClientServices::getPlayerGlow(int32_t, Vector2&, float&)
{
    return false;
}

void ClientServices::notifyEmitterDestroyed(int32_t, ParticleEmitter*) {}

void ClientServices::showDatabase(uint32_t)
{
    logEmptySeam(kSeamName);
}

void ClientServices::cancelPaletteSwitch()
{
    logEmptySeam(kSeamName);
}

void ClientServices::requestTheme(const std::string&)
{
    logEmptySeam(kSeamName);
}

void ClientServices::updatePalettes(float) {}

void setClientServices(ClientServices* services)
{
    // Only the pointer is kept: an implementation about to be destroyed must first be replaced,
    // for example with null, or current is left dangling.
    client_services_detail::current = services != nullptr ? services : &emptyServices;
}

// x and y stay unwritten here, so a caller must test the result before reading them.
bool ClientServices::getCharacterScreenPosition(int32_t, float&, float&)
{
    logEmptySeam(kSeamName);
    return false;
}

float ClientServices::getCharacterPhaseSine(int32_t)
{
    logEmptySeam(kSeamName);
    return 0.0f;
}

float ClientServices::getCameraZoom()
{
    logEmptySeam(kSeamName);
    return 0.0f;
}

bool ClientServices::isInGravityLeak(const Vector2&)
{
    logEmptySeam(kSeamName);
    return false;
}

void ClientServices::createObjectDeath(const Vector2&, int32_t, bool)
{
    logEmptySeam(kSeamName);
}

DecorationModel* ClientServices::createDecorationModel(const std::string&, int32_t)
{
    logEmptySeam(kSeamName);
    return nullptr;
}

bool ClientServices::findLevelManRecord(const std::string&, const std::string&, LevelManRecord&)
{
    logEmptySeam(kSeamName);
    return false;
}

void ClientServices::showLevelManScoreboard(int32_t, int32_t, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
}

void ClientServices::startLevelManScoreTransform(int32_t)
{
    logEmptySeam(kSeamName);
}
