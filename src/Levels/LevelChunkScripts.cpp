/*
 * Reacts to where the players and the camera are inside a chunk's trigger, script and firework
 * areas. Trigger areas release the activation regions that share their name. Script areas are
 * handled in two passes, one tested against the camera and one against a particular player
 * character. Neither check remembers earlier calls, so an action is repeated on each call while
 * the point stays inside. Fireworks are set off separately through startFireworks.
 */
#include "Levels/LevelChunk.h"

#include "Levels/Level.h"
#include "Levels/LevelParticles.h"
#include "Levels/TriggerRegion.h"

#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectFactory.h"

#include "Application/DemoDirectorControl.h"
#include "Application/LevelGameQueries.h"

#include "Presentation/Camera.h"
#include "Presentation/CameraShake.h"
#include "Presentation/ClientServices.h"

#include "Foundation/Random.h"

#include <cmath>

namespace {

// The present player character of that index whose box centre lies inside the area.
ServerObject* playerInside(int32_t index, const Rectanglei& area)
{
    ServerObject* player = Server::getInstance().getFactory()->getPlayer(index);
    // A character without a box has no centre to test, so it counts as absent.
    if (player == nullptr || !player->hasBox()) {
        return nullptr;
    }
    const Vector2 centre = player->getBox()->getPosition();
    return area.contains(centre.x, centre.y) ? player : nullptr;
}

// A draw in [low, high): randomFloat may give high itself, which lies outside. Low for an empty range.
float drawBelow(int32_t low, int32_t high)
{
    if (high <= low) {
        return float(low);
    }
    const float value = randomFloat(float(low), float(high));
    // Steps back to the nearest float under the end: for the range 3 to 5, a draw of exactly 5
    // becomes about 4.9999995, which still lies inside.
    return value < float(high) ? value : std::nextafter(float(high), float(low));
}

} // namespace

void LevelChunk::checkTriggerRegions()
{
    const ServerObjectFactory& factory = *Server::getInstance().getFactory();
    // Characters 0, 1 and 2 in turn, absent ones left out.
    for (int32_t index = 0; index < 3; ++index) {
        const ServerObject* player = factory.getPlayer(index);
        if (player == nullptr || !player->hasBox()) {
            continue;
        }
        const Vector2 centre = player->getBox()->getPosition();
        for (const std::unique_ptr<TriggerRegion>& trigger : triggerRegions) {
            if (trigger->getArea().contains(centre.x, centre.y)) {
                // The trigger's name is the only link to the regions it releases; a name no region
                // has does nothing.
                releaseActivationRegions(trigger->getName());
            }
        }
    }
}

void LevelChunk::updateScriptAreas()
{
    LevelGameQueries& game = level->getGame();
    // Only this pass needs a camera. Without one it is skipped, and the player areas further down
    // are still checked.
    if (Camera* camera = getClientServices().getCamera()) {
        const Vector2 eye = camera->getPosition();
        // Areas may overlap: each one containing the eye acts, in list order.
        for (const ScriptArea& script : scriptAreas) {
            if (!script.area.contains(eye.x, eye.y)) {
                continue;
            }
            switch (script.kind) {
            case ScriptAreaKind::EnableCave:
                level->enableCave();
                break;
            case ScriptAreaKind::DisableCave:
                level->disableCave();
                break;
            case ScriptAreaKind::Shake:
                // The camera drops the earlier shake of the name, so one lasts while the camera stays.
                camera->addShake(new CameraShake("pimloxocalypse", script.cameraPower, 1.0f, 0.0f));
                break;
            case ScriptAreaKind::DemoStart:
                if (DemoDirectorControl* director = game.getDemoDirector()) {
                    director->start();
                }
                break;
            default:
                break;
            }
        }
    }
    // May be null when there is no demo. That silences the two demo ends, while the WuzEnd case
    // works without it.
    DemoDirectorControl* director = game.getDemoDirector();
    for (const ScriptArea& script : scriptAreas) {
        switch (script.kind) {
        case ScriptAreaKind::DemoPimEnd:
        case ScriptAreaKind::DemoLoxEnd: {
            // The area's kind fixes which character counts, 0 or 1; another character inside it
            // has no effect.
            const int32_t character = script.kind == ScriptAreaKind::DemoPimEnd ? 0 : 1;
            if (director != nullptr && playerInside(character, script.area) != nullptr) {
                director->characterArrived(character);
            }
            break;
        }
        case ScriptAreaKind::WuzEnd:
            if (ServerObject* wuz = playerInside(2, script.area)) {
                wuz->crownWuz();
            }
            break;
        default:
            break;
        }
    }
}

void LevelChunk::startFireworks()
{
    LevelParticles& particles = getLevelParticles();
    for (const ParticleAreaData& firework : particleAreas) {
        // The counterpart of createParticleAreas: the areas skipped there are the ones used here.
        if (!firework.secretLevelFireworks) {
            continue;
        }
        particles.createRegionParticles(firework);
        const Rectanglei& area = firework.area;
        // x and y are drawn in separate statements, so x takes its random number first; as
        // arguments of one call their order would be unspecified.
        const float x = drawBelow(area.left, area.right);
        const float y = drawBelow(area.top, area.bottom);
        particles.createTripleObjectDeath(Vector2(x, y));
    }
}
