#pragma once

#include "Client/EyeOwner.h"

#include "math/Vectormath.h"

#include <gtest/gtest.h>

#include <vector>

struct SceneGeometryNode;

namespace ClientTest {

// An owner whose answers the test sets.
class FakeEyeOwner : public EyeOwner
{
public:
    int32_t getWorldSide() const override { return side; }
    int32_t getFacing() const override { return facing; }
    Vector2 getPosition() const override { return position; }
    Eyes* getEyes() const override { return eyes; }
    Level* getLevel() const override { return nullptr; }
    bool keepsEyesUnmirrored() const override { return keepsUnmirrored; }
    bool isAlwaysMirrored() const override { return alwaysMirrored; }
    bool hasUnlimitedInterest() const override { return unlimitedInterest; }

    int32_t side = 1;
    int32_t facing = 1;
    Vector2 position;
    Eyes* eyes = nullptr;
    bool keepsUnmirrored = false;
    bool alwaysMirrored = false;
    bool unlimitedInterest = false;
};

// The texture coordinates the node's first render instance draws with; empty when it has none.
std::vector<float> drawnTexCoords(const SceneGeometryNode* node);

void expectMatrixNear(const Vectormath::Aos::Matrix4& actual, const Vectormath::Aos::Matrix4& expected,
                      float tolerance);

} // namespace ClientTest
