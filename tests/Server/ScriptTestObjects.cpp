/*
 * Keeps the test program's script texts in one map behind the content catalogue, and builds the
 * small riders, players and scripted objects the tests run. provideScript stores a text and sets
 * the loader, so it has to come before the first request for that name; a scripted object then
 * gets its script through the catalogue. The objects have real boxes, and TestScripted writes and
 * reads its script and box state in one fixed order.
 */
#include "ScriptTestObjects.h"

#include "Networking/NetworkBuffer.h"
#include "Networking/StatePacket.h"
#include "Presentation/ContentManager.h"
#include "Server/PhysicsBox.h"
#include "Server/ScriptFile.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <map>

namespace {

// Made at the first call, so the map exists however early a test asks for it.
std::map<std::string, std::string>& scriptTexts()
{
    // "default" is the script of every object without a name of its own, whichever test makes the
    // first one: one wait, as the shipped default script moves.
    static std::map<std::string, std::string> texts = {{"default", "movement\nwait, 1\n"}};
    return texts;
}

ScriptFile* loadProvidedScript(const std::string& name)
{
    // A name without a text gets an empty entry from the lookup, hence an empty file. The document
    // is handed over as a raw pointer, which destroyScript deletes for the catalogue.
    return ScriptFile::fromText(name, scriptTexts()[name]).release();
}

void destroyScript(ScriptFile* file)
{
    delete file;
}

} // namespace

void provideScript(const std::string& name, const std::string& text)
{
    scriptTexts()[name] = text;
    DocumentLoader<ScriptFile> loader;
    loader.load = loadProvidedScript;
    loader.destroy = destroyScript;
    ContentManager::getInstance().setScriptLoader(loader);
}

TestRider::TestRider(Level* level, const Vector2& centre, const Vector2& size, int32_t objectType)
    : Rider(level, objectType, nullptr, -1)
{
    solidAgainst.fill(true);
    for (int32_t type = 0; type < 16; ++type) {
        rideableTypes.insert(type);
    }
    box = new PhysicsBox(level, centre, size, this);
}

std::unique_ptr<StatePacket> TestRider::makeStatePacket()
{
    return std::make_unique<StatePacket>(ObjectType::Tuk);
}

void TestRider::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    massesInContact.push_back(getBox()->getMass());
    Rider::onContactEnd(other, axis, halfDepth, wasOverlapping);
}

TestPlayer::TestPlayer(Level* level, const Vector2& centre, int32_t characterIndex)
    : BoxObject(level, centre, Vector2(1.0f, 1.0f), 0, true), characterIndex(characterIndex)
{
}

TestScripted::TestScripted(Level* level, const Vector2& centre, const Vector2& size,
                           ScriptableObjectData* data)
    : ScriptableObject(level, 2, data, -1)
{
    box = new PhysicsBox(level, centre, size, this);
}

std::unique_ptr<StatePacket> TestScripted::makeStatePacket()
{
    return std::make_unique<StatePacket>(ObjectType::Walker);
}

void TestScripted::makeFlying(float acceleration)
{
    flying = true;
    flyAcceleration = acceleration;
    box->disableGravity();
}

void TestScripted::setHome(float x)
{
    homeX = x;
    homeSet = true;
}

void TestScripted::settle()
{
    // The box alone is stepped, so the script neither runs nor takes its home before the first
    // world frame.
    for (int frame = 0; frame < 60 && !box->isGrounded(); ++frame) {
        box->update(1.0f / 60.0f);
    }
}

void TestScripted::writeState(NetworkBuffer& buffer) const
{
    writeScriptState(buffer);
    buffer.writeVector2(box->getPosition());
    buffer.writeVector2(box->getVelocity());
    buffer.writeFloat(box->getAcceleration(0));
    buffer.writeFloat(box->getMaxSpeedX());
}

void TestScripted::readState(NetworkBuffer& buffer)
{
    if (!readScriptState(buffer)) {
        return;
    }
    // All four values are read before the first is set, so a block that ends early leaves the box
    // as it was. The order must match writeState.
    const Vector2 position = buffer.readVector2();
    const Vector2 velocity = buffer.readVector2();
    const float acceleration = buffer.readFloat();
    const float maxSpeed = buffer.readFloat();
    if (buffer.hasFailed()) {
        return;
    }
    box->setPosition(position.x, position.y);
    box->setVelocity(velocity);
    box->setAccelerationX(acceleration);
    box->setMaxSpeedX(maxSpeed);
}

std::unique_ptr<ScriptableObjectData> scriptedRecord(const std::string& script, const Vector2& position,
                                                     const ScriptableObjectData::ScriptParameters& parameters)
{
    return std::make_unique<ScriptableObjectData>(2, position, 0.0f, script, parameters);
}

void addObjectToWorld(std::unique_ptr<ServerObject> object)
{
    // add leaves the object waiting; it is the flush that brings it into the world.
    Server::getInstance().getCollection()->add(std::move(object));
    Server::getInstance().getCollection()->flushPending();
}
