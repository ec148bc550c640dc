/*
 * Checks how applyNearestLights turns scene lights into fixed-function GL lights. The tests place
 * lights and a node through their global matrices, call it with a limit on the number of lights,
 * and read the outcome back from GL. One test covers which lights are chosen and in what order;
 * the other covers the values sent for point, directional and spot lights. The model-view matrix
 * must be identity before the call, because GL transforms light positions by it as they are set.
 */
#include "GLShaderTestSupport.h"

#include "render/gl/PCoreGLLights.h"
#include "scene/PLightNode.h"
#include "scene/PNode.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

class PCoreGLLightsTest : public GLTest::GLShaderFixture
{
protected:
    // Later tests share the context: they get it with the lights off.
    void TearDown() override
    {
        for (GLenum id = GL_LIGHT0; id < GL_LIGHT0 + 8; ++id) {
            glDisable(id);
        }
        GLShaderFixture::TearDown();
    }

    // Builds a light whose position is the translation of its global matrix; the node and its name
    // come from the fixture's make.
    PLightNode* light(const char* name, PLightType type, const Vector3& at, const Vector4& colour)
    {
        auto* node = make<PLightNode>(name);
        (void)node->setType(type);
        node->setColor(colour);
        node->setGlobalMatrix(Matrix4::translation(at));
        return node;
    }

    // Suits the pnames that return four floats, such as GL_DIFFUSE and GL_POSITION; single values
    // are read directly in the tests.
    Vector4 lightValue(GLenum light, GLenum pname)
    {
        GLfloat values[4] = {};
        glGetLightfv(light, pname, values);
        return Vector4(values[0], values[1], values[2], values[3]);
    }
};

// One choice of lights and what GL should hold afterwards. The red component doubles as the
// light's identity, because light i is created with red 0.1 * (i + 1).
struct LightCase
{
    const char* name;
    // Light kind and x position of each of the five lights; the node sits at x = 10.
    PLightType types[5];
    float positions[5];
    uint32_t lightCount;
    // The lights GL_LIGHT0 and GL_LIGHT1 show, by colour red component (0: disabled).
    float red[2];
    float ambientRed;
};

constexpr PLightType kPoint = PLightType::Point;
constexpr PLightType kAmbient = PLightType::Ambient;

// From x = 10 the five distances are 10, 1, 20, 2 and 14, so the nearest two are lights 1 and 3,
// with red 0.2 and 0.4. When light 1 is ambient it still uses up GL_LIGHT0, which stays disabled,
// and its colour goes to the light model instead. With 8 slots for 5 lights no choice is needed,
// and lights 0 and 1 come first.
const LightCase kLightCases[] = {
    {"the two nearest of five",
     {kPoint, kPoint, kPoint, kPoint, kPoint},
     {0, 9, 30, 12, -4},
     2,
     {0.2f, 0.4f},
     0},
    {"an ambient one among them",
     {kPoint, kAmbient, kPoint, kPoint, kPoint},
     {0, 9, 30, 12, -4},
     2,
     {0, 0.4f},
     0.2f},
    {"more slots than lights keep the given order",
     {kPoint, kPoint, kPoint, kPoint, kPoint},
     {0, 9, 30, 12, -4},
     8,
     {0.1f, 0.2f},
     0},
};

TEST_F(PCoreGLLightsTest, TheNearestLightsGoIntoGLLights)
{
    // Runs on across all cases, so every light and node gets a name of its own.
    int counter = 0;
    for (const LightCase& c : kLightCases) {
        SCOPED_TRACE(c.name);
        PNode* lights[5] = {};
        for (int i = 0; i < 5; ++i) {
            const std::string name = "light" + std::to_string(counter++);
            lights[i] = light(name.c_str(), c.types[i], Vector3(c.positions[i], 0, 0),
                              Vector4(0.1f * static_cast<float>(i + 1), 0.5f, 0.5f, 1.0f));
        }
        const std::string nodeName = "node" + std::to_string(counter++);
        auto* node = make<PNode>(nodeName.c_str());
        // Bounds symmetric about the origin keep the centre of the box at the node's own position,
        // x = 10.
        node->setBounds(Point3(-1, -1, -1), Point3(1, 1, 1));
        node->setGlobalMatrix(Matrix4::translation(Vector3(10, 0, 0)));
        // Lights enabled by the previous case would otherwise be mistaken for ones chosen in this
        // case.
        for (GLenum id = GL_LIGHT0; id < GL_LIGHT0 + 8; ++id) {
            glDisable(id);
        }
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        applyNearestLights(node, lights, 5, c.lightCount);
        for (GLenum k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(glIsEnabled(GL_LIGHT0 + k) == GL_TRUE, c.red[k] != 0.0f);
            if (c.red[k] != 0.0f) {
                EXPECT_NEAR(lightValue(GL_LIGHT0 + k, GL_DIFFUSE).getX(), c.red[k], 1e-6);
            }
        }
        GLfloat ambient[4] = {};
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
        // The last case expects 0 after the ambient case left 0.2, so the call must write the
        // model ambient even when no ambient light is present.
        EXPECT_NEAR(ambient[0], c.ambientRed, 1e-6);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(PCoreGLLightsTest, PositionsAndDirectionsAreInTheNodesSpace)
{
    PLightNode* point = light("point", kPoint, Vector3(3, 4, 5), Vector4(1, 1, 1, 1));
    point->setAttenuation(Vector3(1.0f, 0.5f, 0.25f));
    PLightNode* directional = light("sun", PLightType::Directional, Vector3(0, 0, 0), Vector4(1, 1, 1, 1));
    // A quarter turn about x takes the z axis, column 2, to (0, -1, 0), hence the expected y of
    // -1.
    directional->setGlobalMatrix(Matrix4::rotationX(1.5707964f));
    PLightNode* spot = light("spot", PLightType::Spot, Vector3(1, 0, 0), Vector4(1, 1, 1, 1));
    spot->setOuterConeAngle(30.0f);
    auto* node = make<PNode>("node");
    node->setGlobalMatrix(Matrix4::translation(Vector3(1, 2, 3)));
    PNode* lights[] = {point, directional, spot};
    // GL multiplies positions by the model-view matrix: identity shows the values as given.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Three slots for three lights keep the given order: GL_LIGHT0 is the point light, GL_LIGHT1
    // the directional one and GL_LIGHT2 the spot.
    applyNearestLights(node, lights, 3, 3);
    const Vector4 position = lightValue(GL_LIGHT0, GL_POSITION);
    // The light at (3, 4, 5) minus the node at (1, 2, 3) gives (2, 2, 2); w = 1 marks it as a
    // position.
    EXPECT_NEAR(position.getX(), 2.0f, 1e-5);
    EXPECT_NEAR(position.getY(), 2.0f, 1e-5);
    EXPECT_NEAR(position.getZ(), 2.0f, 1e-5);
    EXPECT_NEAR(position.getW(), 1.0f, 1e-5);
    GLfloat value = 0;
    glGetLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &value);
    EXPECT_FLOAT_EQ(value, 0.5f);
    // The direction is column 2 of the light's matrix, with w = 0.
    const Vector4 direction = lightValue(GL_LIGHT1, GL_POSITION);
    EXPECT_NEAR(direction.getY(), -1.0f, 1e-5);
    EXPECT_NEAR(direction.getW(), 0.0f, 1e-6);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &value);
    EXPECT_FLOAT_EQ(value, 30.0f);
    // No exponent is set on the spot light here, so 1 is what the call sends for a light given
    // just a cone angle.
    glGetLightfv(GL_LIGHT2, GL_SPOT_EXPONENT, &value);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
