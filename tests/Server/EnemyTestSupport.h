#pragma once

#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Foundation/Vector2.h"
#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetworkMessage;

// The client world's camera at (x, 0), installed as the client services while it lives.
class CameraAt : public ClientServices
{
public:
    explicit CameraAt(float x)
    {
        camera.setPosition(Vector2(x, 0.0f));
        setClientServices(this);
    }
    ~CameraAt() override { setClientServices(nullptr); }
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    Camera* getCamera() override { return &camera; }

    Camera camera;
};

// The enemy record of a type with the given script, size class and "size" at the position.
std::unique_ptr<EnemyData> enemyRecord(int32_t objectType, const Vector2& position,
                                       const std::string& script = "", int32_t sizeClass = 0,
                                       float size = 0.0f, bool finalBoss = false, bool collides = false);

// The messages the server sent out in its last update, of the class asked for.
template <class Message> std::vector<Message*> sentMessages()
{
    std::vector<Message*> found;
    for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
        if (auto* typed = dynamic_cast<Message*>(message)) {
            found.push_back(typed);
        }
    }
    return found;
}
