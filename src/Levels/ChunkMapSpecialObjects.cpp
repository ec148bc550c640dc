/*
 * Turns the special objects of a chunk map into entries of the chunk being built. addSpecialObject
 * picks the case by the object's name first and its type second, works out the cell rectangle once
 * and passes it to the reader for that case. A reader fills a plain settings value from the
 * object's properties, with a default at hand for each number, and adds it to the chunk, so chunk
 * must be set before a call.
 */
#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"

#include <array>
#include <utility>

namespace {

constexpr char kDecorationHolderName[] = "Holder for decoration";

// Matched exactly, upper and lower case included. The size is written out and must follow the
// list: an entry left without a text would hold a null pointer, which the string comparison in
// readScriptArea must not meet.
constexpr std::array<std::pair<const char*, ScriptAreaKind>, 8> kScriptWords{{
    {"enableCave", ScriptAreaKind::EnableCave},
    {"disableCave", ScriptAreaKind::DisableCave},
    {"wuzEnd", ScriptAreaKind::WuzEnd},
    {"shake", ScriptAreaKind::Shake},
    {"smoke", ScriptAreaKind::Smoke},
    {"demoStart", ScriptAreaKind::DemoStart},
    {"demoPimEnd", ScriptAreaKind::DemoPimEnd},
    {"demoLoxEnd", ScriptAreaKind::DemoLoxEnd},
}};

} // namespace

void ChunkMapReader::addSpecialObject(ChunkMapObject object)
{
    // The name decides before the type, so a holder with the type "trigger" still becomes a
    // decoration.
    if (object.name == kDecorationHolderName) {
        DecorationSettings settings;
        readDecorationSettings(settings, object, 0, true);
        chunk->addNamedDecoration(settings, object.getProperty("filename"));
        return;
    }
    // Only an object lacking both is dropped; one with a name and no type goes on to the last
    // branch and becomes an activation region without a log line.
    if (object.name.empty() && object.type.empty()) {
        return;
    }
    // Taken before the branches below move the object away.
    const Rectanglei area = object.getCellRectangle();
    if (object.type == "script") {
        readScriptArea(std::move(object), area);
    } else if (object.type == "trigger") {
        chunk->addTriggerRegion(object.name, area);
    } else if (object.type == "particle") {
        readParticleArea(std::move(object), area);
    } else if (object.type == "camera") {
        readCameraRegion(std::move(object), area);
    } else {
        if (!object.type.empty()) {
            // A mistyped type ("Trigger") makes an activation region that no trigger releases.
            Log::write("Chunk map " + mapPath + ": the object \"" + object.name + "\" of type \"" +
                       object.type + "\" becomes an activation region");
        }
        chunk->addActivationRegion(object.name, area);
    }
}

void ChunkMapReader::readScriptArea(ChunkMapObject object, Rectanglei area)
{
    ScriptArea script;
    script.area = area;
    script.kind = ScriptAreaKind::None;
    const std::string word = object.getProperty("script");
    for (const auto& [text, kind] : kScriptWords) {
        if (word == text) {
            script.kind = kind;
            break;
        }
    }
    // An unknown or empty word is logged, but the area is still added to the chunk, with the kind
    // None.
    if (script.kind == ScriptAreaKind::None) {
        Log::write("Chunk map " + mapPath + ": the script area \"" + object.name +
                   "\" has the unknown script \"" + word + "\"; it does nothing");
    } else if (script.kind == ScriptAreaKind::Shake) {
        // Read for shake areas alone; the other kinds keep the value a new ScriptArea starts with.
        script.cameraPower = object.getFloat("cameraPower", 0.0f);
    }
    chunk->addScriptArea(script);
}

void ChunkMapReader::readParticleArea(ChunkMapObject object, Rectanglei area)
{
    ParticleAreaData particles;
    particles.area = area;
    particles.speedMin = object.getFloat("speedMin", PARTICLE_REGION_MIN_VELOCITY);
    particles.speedMax = object.getFloat("speedMax", PARTICLE_REGION_MAX_VELOCITY);
    particles.depthMin = object.getFloat("depthMin", PARTICLE_REGION_MIN_DEPTH);
    particles.depthMax = object.getFloat("depthMax", PARTICLE_REGION_MAX_DEPTH);
    particles.lifetimeMin = object.getFloat("lifetimeMin", PARTICLE_REGION_MIN_LIFETIME);
    particles.lifetimeMax = object.getFloat("lifetimeMax", PARTICLE_REGION_MAX_LIFETIME);
    particles.airFriction = object.getFloat("airFriction", PARTICLE_REGION_AIRFRICTION_EFFECT);
    // Only the default is negated; a gravityEffect given in the map is taken with its own sign, so
    // 2 stays 2.
    particles.gravityEffect = object.getFloat("gravityEffect", -PARTICLE_REGION_GRAVITY_EFFECT);
    particles.density = object.getFloat("density", PARTICLE_REGION_DENSITY);
    particles.fadeInPercent = object.getFloat("fadeInPercent", PARTICLE_REGION_FADEIN_PERCENTAGE);
    particles.fadeOutPercent = object.getFloat("fadeOutPercent", PARTICLE_REGION_LIFETIME_FADEOUT_PERCENTAGE);
    particles.reappearanceMin =
        object.getFloat("reappearanceMin", PARTICLE_REGION_FREQUENCY_REAPPEARENCE_MIN);
    particles.reappearanceMax =
        object.getFloat("reappearanceMax", PARTICLE_REGION_FREQUENCY_REAPPEARENCE_MAX);
    particles.sizeMin = object.getFloat("sizeMin", PARTICLE_REGION_MIN_SIZE);
    particles.sizeMax = object.getFloat("sizeMax", PARTICLE_REGION_MAX_SIZE);
    particles.secretLevelFireworks = stringToBool(object.getProperty("secretLevelFireworks"));
    chunk->addParticleArea(particles);
}

void ChunkMapReader::readCameraRegion(ChunkMapObject object, Rectanglei area)
{
    CameraRegion region;
    region.regionName = object.getProperty("regionName");
    region.area = area;
    region.regionTime = object.getFloat("regionTime", DEMO_DEFAULT_REGION_TIME);
    region.demoEnd = stringToBool(object.getProperty("demoEnd"));
    chunk->addCameraRegion(std::move(region));
}
