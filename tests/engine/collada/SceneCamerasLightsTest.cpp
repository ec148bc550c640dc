/*
 * Loads small COLLADA documents and checks the camera and light nodes that come out of them. The
 * two table-driven tests first create a plain camera or light in a probe database and read its
 * values, which stand as the expected result where a document gives none. Each row then gets its
 * own database, filled by load() and searched by name with find(). The last test uses convert()
 * instead, because the animated targets are read from the loader, not from the database.
 */
#include "SceneConversionSupport.h"

#include "collada/import14/PColladaLoader1_4.h"
#include "core/PAnimationChannelType.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"

#include <cmath>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// The camera id and the url that instances it are fixed here as a pair, and the node id 'eye' is
// the name the tests pass to find().
std::string cameraDocument(const std::string& optics)
{
    return sceneDocument("<library_cameras><camera id='cam'><optics><technique_common>" + optics +
                             "</technique_common></optics></camera></library_cameras>",
                         "<node id='eye'><instance_camera url='#cam'/></node>");
}

TEST_F(SceneFixture, CameraProjectionsTakeWhatTheOpticsGive)
{
    struct Case
    {
        const char* what;
        const char* optics;
        bool perspective;
        float fov, nearPlane, farPlane;
        // Compared only for orthographic rows; perspective rows fill them with zeros that nothing
        // reads.
        float left, right, bottom, top;
    };
    PDatabase* probe = makeDatabase("defaults");
    PCameraNode* defaults = nullptr;
    ASSERT_EQ(probe->createObject("camera", defaults), PE_RESULT_NO_ERROR);
    // Read from an untouched object instead of written as numbers, so rows that expect a default
    // plane follow the engine if that default changes.
    const float fov = defaults->getFOV();
    const float nearPlane = defaults->getNearPlane();
    const float farPlane = defaults->getFarPlane();
    // A lone xmag of 2 is expected to set both axes, -2 to 2 each way, while a lone ymag of 3 sets
    // only bottom and top and leaves left and right at -1 and 1. For xfov 90 and aspect ratio 2,
    // tan(45) is 1, half of that is 0.5, and twice atan(0.5) is about 53.13 degrees. An xfov with
    // no aspect ratio, or with a zero one that cannot be divided by, is expected to leave the
    // default field of view.
    const Case cases[] = {
        {"ymag alone", "<orthographic><ymag>3</ymag></orthographic>", false, fov, nearPlane, farPlane, -1, 1,
         -3, 3},
        {"xmag alone", "<orthographic><xmag>2</xmag></orthographic>", false, fov, nearPlane, farPlane, -2, 2,
         -2, 2},
        {"both and planes",
         "<orthographic><xmag>4</xmag><ymag>5</ymag><znear>0.5</znear><zfar>50</zfar>"
         "</orthographic>",
         false, fov, 0.5f, 50.0f, -4, 4, -5, 5},
        {"xfov alone", "<perspective><xfov>70</xfov></perspective>", true, fov, nearPlane, farPlane, 0, 0, 0,
         0},
        // tan(yfov / 2) = tan(xfov / 2) / aspect ratio: 90 degrees across a 2:1 view are 2 atan(1/2) up.
        {"xfov and aspect ratio", "<perspective><xfov>90</xfov><aspect_ratio>2</aspect_ratio></perspective>", true,
         static_cast<float>(2.0 * std::atan(0.5) * 180.0 / 3.14159265358979323846), nearPlane, farPlane, 0, 0, 0, 0},
        {"xfov and a zero aspect ratio", "<perspective><xfov>90</xfov><aspect_ratio>0</aspect_ratio></perspective>",
         true, fov, nearPlane, farPlane, 0, 0, 0, 0},
        {"yfov and planes", "<perspective><yfov>30</yfov><znear>0.25</znear><zfar>900</zfar></perspective>",
         true, 30.0f, 0.25f, 900.0f, 0, 0, 0, 0},
    };
    // Pins the default itself, since the rows only compare with what the probe returned. It
    // differs from the xfov values of 70 and 90, so an xfov wrongly copied across would show.
    EXPECT_EQ(fov, 45.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row names its node 'eye', so in a shared database find() could return an earlier
        // row's camera. load() and find() both use this member, so it must be replaced before
        // either runs.
        database = makeDatabase(c.what);
        ASSERT_EQ(load(cameraDocument(c.optics)), PE_RESULT_NO_ERROR) << printed;
        auto* camera = find<PCameraNode>("eye");
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->isPerspective(), c.perspective);
        EXPECT_FLOAT_EQ(camera->getFOV(), c.fov);
        EXPECT_FLOAT_EQ(camera->getNearPlane(), c.nearPlane);
        EXPECT_FLOAT_EQ(camera->getFarPlane(), c.farPlane);
        if (!c.perspective) {
            EXPECT_FLOAT_EQ(camera->getLeft(), c.left);
            EXPECT_FLOAT_EQ(camera->getRight(), c.right);
            EXPECT_FLOAT_EQ(camera->getBottom(), c.bottom);
            EXPECT_FLOAT_EQ(camera->getTop(), c.top);
        }
    }
}

// A camera whose optics say nothing usable leaves its node out; one without a projection keeps
// its defaults.
TEST_F(SceneFixture, CamerasWithoutOpticsMakeNoNode)
{
    ASSERT_EQ(load(sceneDocument("<library_cameras><camera id='blind'/><camera id='plain'><optics>"
                                 "<technique_common/></optics></camera></library_cameras>",
                                 "<node id='a'><instance_camera url='#blind'/></node>"
                                 "<node id='b'><instance_camera url='#plain'/></node>")),
              PE_RESULT_NO_ERROR)
        << printed;
    // Asking for PObject accepts a node of any class, so this shows that no object named 'a' is
    // found at all, although the load succeeded.
    EXPECT_EQ(find<PObject>("a"), nullptr);
    auto* plain = find<PCameraNode>("b");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isPerspective());
}

TEST_F(SceneFixture, LightKindsColoursAttenuationAndCones)
{
    struct Case
    {
        const char* what;
        // A std::string because the penumbra row joins two pieces at run time.
        std::string light;
        PLightType type;
        Vectormath::Aos::Vector4 color;
        Vectormath::Aos::Vector3 attenuation;
        float inner, outer;
    };
    PDatabase* probe = makeDatabase("defaults");
    PLightNode* defaults = nullptr;
    ASSERT_EQ(probe->createObject("light", defaults), PE_RESULT_NO_ERROR);
    const Vectormath::Aos::Vector4 grey = defaults->getColor();
    const float inner = defaults->getInnerConeAngle();
    const float outer = defaults->getOuterConeAngle();
    // The order is constant, linear, quadratic, so this is a constant term of 1 with no change
    // over distance.
    const Vectormath::Aos::Vector3 none(1.0f, 0.0f, 0.0f);
    // The two profiles disagree so that the result shows which one counts. Around a falloff of 40,
    // FCOLLADA's -5 gives the expected cones of 35 and 45; MAYA's 9 would put them at 31 and 49.
    const std::string penumbra =
        "<extra><technique profile='MAYA'><penumbra_angle>9</penumbra_angle></technique>"
        "<technique profile='FCOLLADA'><penumbra_angle>-5</penumbra_angle></technique>"
        "</extra>";
    // Document colours have three components, and the fourth is expected to be 1. The point row
    // gives only a linear term of 0.5, so constant stays 1 and quadratic 0. The directional row's
    // constant of 3 is expected to be ignored. A spot with only a falloff angle of 40 gets it for
    // both cones.
    const Case cases[] = {
        {"point",
         "<technique_common><point><color>1 0.5 0.25</color><linear_attenuation>0.5</linear_attenuation>"
         "</point></technique_common>",
         PLightType::Point,
         {1.0f, 0.5f, 0.25f, 1.0f},
         {1.0f, 0.5f, 0.0f},
         inner,
         outer},
        {"directional",
         "<technique_common><directional><color>0 1 0</color><constant_attenuation>3"
         "</constant_attenuation></directional></technique_common>",
         PLightType::Directional,
         {0.0f, 1.0f, 0.0f, 1.0f},
         none,
         inner,
         outer},
        {"ambient",
         "<technique_common><ambient><color>0.1 0.2 0.3</color></ambient></technique_common>",
         PLightType::Ambient,
         {0.1f, 0.2f, 0.3f, 1.0f},
         none,
         inner,
         outer},
        {"spot with penumbra",
         "<technique_common><spot><color>1 1 1</color><constant_attenuation>2"
         "</constant_attenuation><quadratic_attenuation>0.125</quadratic_attenuation>"
         "<falloff_angle>40</falloff_angle></spot></technique_common>" +
             penumbra,
         PLightType::Spot,
         {1.0f, 1.0f, 1.0f, 1.0f},
         {2.0f, 0.0f, 0.125f},
         35.0f,
         45.0f},
        {"spot without extra",
         "<technique_common><spot><falloff_angle>40</falloff_angle></spot></technique_common>",
         PLightType::Spot, grey, none, 40.0f, 40.0f},
        {"without technique_common", "", PLightType::Point, grey, none, inner, outer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        ASSERT_EQ(
            load(sceneDocument("<library_lights><light id='lamp'>" + c.light + "</light></library_lights>",
                               "<node id='n'><instance_light url='#lamp'/></node>")),
            PE_RESULT_NO_ERROR)
            << printed;
        auto* light = find<PLightNode>("n");
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->getLightType(), c.type);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(light->getColor()[i], c.color[i]) << i;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(light->getAttenuation()[i], c.attenuation[i]) << i;
        }
        EXPECT_FLOAT_EQ(light->getInnerConeAngle(), c.inner);
        EXPECT_FLOAT_EQ(light->getOuterConeAngle(), c.outer);
    }
}

// Cameras and lights record what animations may drive; a light without technique_common is listed
// with its light element all the same but records nothing.
TEST_F(SceneFixture, CamerasAndLightsRecordTheirAnimatedTargets)
{
    const std::string libraries =
        "<library_cameras><camera "
        "id='cam'><optics><technique_common><perspective><yfov>40</yfov></perspective>"
        "</technique_common></optics></camera></library_cameras><library_lights><light "
        "id='sun'><technique_common>"
        "<directional><color>1 1 1</color></directional></technique_common></light><light id='dark'/>"
        "</library_lights>";
    convert(sceneDocument(libraries, "<node id='eye'><instance_camera url='#cam'/></node>"
                                     "<node id='sky'><instance_light url='#sun'/></node>"
                                     "<node id='void'><instance_light url='#dark'/></node>"),
            [&](PColladaLoader1_4& loader) {
                std::vector<std::string> names;
                std::vector<std::string> types;
                for (const colladaAnimatedTarget& target : loader.getAnimatedTargets()) {
                    names.push_back(target.targetName);
                    // A missing type becomes an empty name, which fails the comparison below
                    // instead of dereferencing null.
                    types.push_back(target.targetType != nullptr ? target.targetType->getName() : "");
                    EXPECT_EQ(target.databaseId, database->getId());
                    EXPECT_EQ(target.valueCount, 1u);
                }
                // Vector equality also checks order and count: both planes must be listed though
                // the document gives only yfov, and 'void' must add nothing.
                EXPECT_EQ(names,
                          (std::vector<std::string>{"#eye#YFov", "#eye#ZNear", "#eye#ZFar", "#sky#Color"}));
                EXPECT_EQ(types,
                          (std::vector<std::string>{"CameraFov", "CameraZNear", "CameraZFar", "LightColor"}));
            });
    EXPECT_NE(find<PLightNode>("void"), nullptr);
}

} // namespace
} // namespace ColladaTest
