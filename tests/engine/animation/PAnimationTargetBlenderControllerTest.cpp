/*
 * Checks how animation slots are written onto scene objects: node matrices, camera and light
 * settings, shader parameters, morph weights and user attributes. The fixture makes a set with
 * targets of each kind, the objects they name, and an instance that binds the two. Most checks
 * skip network evaluation and hand a slot array straight to applyToTargets, then read the objects
 * back. Slots are found by their position in the set's target table, so the targets must be
 * rebuilt before a position is looked up, and the objects must exist before the instance is bound.
 * The last test covers the packed variant, which lists matrix pointers in its packet and passes
 * slots through.
 */
#include "EvaluationTestSupport.h"
#include "NetworkTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationPackedTargetBlenderController.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "core/PAnimationChannelType.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PUserAttribute.h"
#include "math/VectormathMatrix.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using AnimationTest::SlotValue;
using Ruviv::PE_RESULT_NO_ERROR;
using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Compares element by element with a small tolerance, since normalising and rotating round the
// values, and names the element that differs.
void expectMatrix(const Matrix4& actual, const Matrix4& expected)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(actual.getCol(c)[r], expected.getCol(c)[r], 1e-5f) << "column " << c << " row " << r;
        }
    }
}

// One animated model and one object of every kind a target blender writes: nodes below a root,
// a camera, a material, morph weights and a user attribute list, all bound by a simple-hierarchy
// instance. Each test hands applyToTargets a slot array of its own.
class TargetBlenderTest : public AnimationTest::NetworkFixture
{
protected:
    // Also called from inside a test, once for each case, so it has to build everything anew after
    // a TearDown and keep nothing from the run before.
    void SetUp() override
    {
        NetworkFixture::SetUp();
        set = make<Ruviv::PAnimationSet>("set");
        Ruviv::PAnimation* pose = addAnimation(set, "pose");
        // The hips get all three transform types and the arm a translation alone, so the tests can
        // tell a matrix built from slots from one that keeps its old rotation and scale.
        for (const char* keyType : {"Rotation", "Scale", "Translation"}) {
            addTarget(pose, "hips", keyType);
        }
        addTarget(pose, "arm", "Translation");
        for (const char* keyType : {"CameraLeft", "CameraRight", "CameraFov", "CameraZNear", "CameraZFar"}) {
            addTarget(pose, "cam", keyType);
        }
        addTarget(pose, "lamp", "LightColor");
        // A name starting with # gives the object and, after a second #, the part of it to write.
        // The plain "#material" target further down has no such part and is there to show that it
        // sets nothing.
        addTarget(pose, "#material#tint", "ShaderInstanceParameter");
        addTarget(pose, "#material#gloss", "ShaderInstanceFloatParameter");
        addTarget(pose, "#material", "ShaderInstanceParameter");
        // The weight index is the 2 in the name, not the 1 that ends the key type; the morph case
        // below checks both weights to tell them apart.
        addTarget(pose, "#face#2", "MorphTargetWeight1");
        addTarget(pose, "#holder#attr:glow", "UserAttributeInt");
        addTarget(pose, "#holder#attr:lit", "UserAttributeBool");
        addTarget(pose, "#holder#attr:level", "UserAttributeFloat");
        addTarget(pose, "#holder#attr:tone", "UserAttributeVector");
        // A translation aimed at a shader instance, which has no matrix. The wrong-class case and
        // the packed test both rely on it being passed over.
        addTarget(pose, "#material#", "Translation");
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);

        root = makeRoot("root");
        // The hips keep the identity matrix they start with, which later checks compare against;
        // the arm is given a matrix of its own.
        hips = makeNode(root, "hipsNode", "hips");
        arm = makeNode(hips, "armNode", "arm");
        // A rotation with three different scales makes a lost or rebuilt upper 3x3 visible when a
        // slot array holds just the translation.
        armStart = Matrix4(Matrix3::rotationZ(1.0f) * Matrix3::scale(Vector3(2.0f, 3.0f, 4.0f)),
                           Vector3(5.0f, 6.0f, 7.0f));
        arm->setLocalMatrix(armStart);
        camera = makeNode<Ruviv::PCameraNode>(root, "camNode", "cam");
        // The arguments are left, right, bottom and top. The bottom and top values differ from the
        // other two, so the camera case can see that they were kept.
        camera->setOrthographic(-1.0f, 1.0f, -2.0f, 2.0f);
        light = makeNode<Ruviv::PLightNode>(root, "lampNode", "lamp");

        Ruviv::PShaderGroup* group = make<Ruviv::PShaderGroup>("group");
        ASSERT_EQ(group->setParameterCount(2), PE_RESULT_NO_ERROR);
        ASSERT_EQ(group->setParameterDefinition(0, "tint", 1, Ruviv::kDataTypeFloat4), PE_RESULT_NO_ERROR);
        ASSERT_EQ(group->setParameterDefinition(1, "gloss", 1, Ruviv::kDataTypeFloat), PE_RESULT_NO_ERROR);
        // The instance is created once both parameters are defined. No value has been set on it
        // yet, so its count of set values starts at 0, which the wrong-class case depends on.
        material = group->createShaderInstance(database, "material", nullptr);
        ASSERT_NE(material, nullptr);

        weights = make<Ruviv::PMorphModifierWeightsUserDataObject>("faceWeights");
        // Four weights put index 2, the one the target names, inside the range.
        ASSERT_EQ(weights->setWeightCount(4), PE_RESULT_NO_ERROR);
        // This node and the holder below are made without a parent, so their # targets have to be
        // found by object name and not by walking down from the root. The data is reached through
        // the node's user data.
        Ruviv::PNode* face = make<Ruviv::PNode>("face");
        ASSERT_EQ(face->addUserData(weights), PE_RESULT_NO_ERROR);

        attributes = make<Ruviv::PUserAttributeList>("holderAttributes");
        const char* semantics[] = {"glow", "lit", "level", "tone"};
        ASSERT_EQ(attributes->setCount(4), PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < 4; ++i) {
            // The checks use these indices: 0 is glow, 1 lit, 2 level and 3 tone.
            attributes->getAttribute(i).setSemantic(
                Ruviv::PUserAttributeSemantic::findOrCreate(semantics[i]));
            // Storing a float gives each attribute the Float type, so a later Int or Bool type
            // proves that a slot was written, and an unchanged Float type proves that none was.
            attributes->getAttribute(i).setFloat(-1.0f);
        }
        Ruviv::PNode* holder = make<Ruviv::PNode>("holder");
        ASSERT_EQ(holder->addUserData(attributes), PE_RESULT_NO_ERROR);

        blender = make<Ruviv::PAnimationTargetBlenderController>("blender");
        ASSERT_EQ(blender->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        instance = make<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>("instance");
        // Binding comes last because it ties the set's target names to the objects made above.
        ASSERT_EQ(instance->bind(blender, root), PE_RESULT_NO_ERROR);
    }

public:
    // Public, like the members below, because the case lambdas reach the fixture through a
    // TargetBlenderTest reference, and protected access from the derived test class does not
    // extend to that. The position is looked up by name, so the cases do not depend on the table's
    // order.
    uint32_t at(const char* target, const char* keyType) const
    {
        const int32_t position = set->findTargetTableEntry(Ruviv::PAnimationChannelType::find(keyType),
                                                           set->findTargetName(target));
        EXPECT_GE(position, 0) << target << " " << keyType;
        return static_cast<uint32_t>(position);
    }
    // Positions that are not listed count as absent slots, so a case names just the values it
    // wants written.
    void apply(const std::vector<SlotValue>& values)
    {
        const AnimationTest::Slots slots = AnimationTest::makeSlots(set, values);
        ASSERT_EQ(blender->applyToTargets(instance, slots.data()), PE_RESULT_NO_ERROR);
    }

    // Each SetUp replaces these pointers, so a case has to read them through its argument when it
    // runs and must not keep one from an earlier case.
    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PRootNode* root = nullptr;
    Ruviv::PNode* hips = nullptr;
    Ruviv::PNode* arm = nullptr;
    // The arm's matrix before any slot is applied, kept so that tests can see what was left
    // unchanged.
    Matrix4 armStart;
    Ruviv::PCameraNode* camera = nullptr;
    Ruviv::PLightNode* light = nullptr;
    Ruviv::PShaderInstance* material = nullptr;
    Ruviv::PMorphModifierWeightsUserDataObject* weights = nullptr;
    Ruviv::PUserAttributeList* attributes = nullptr;
    Ruviv::PAnimationTargetBlenderController* blender = nullptr;
    Ruviv::PAnimationNetworkInstanceSimpleHierarchy* instance = nullptr;
};

struct ApplyCase
{
    const char* what;
    // Runs after a fresh SetUp and before the slots are applied, so it may also change the
    // bindings, as the wrong-class case does. check runs once the slots are applied.
    std::function<std::vector<SlotValue>(TargetBlenderTest&)> slots;
    std::function<void(TargetBlenderTest&)> check;
};

TEST_F(TargetBlenderTest, EachKeyTypeReachesItsObject)
{
    // The square root of 0.5 is both the sine and the cosine of 45 degrees. As a quaternion holds
    // half the angle, (0, 0, halfTurn, halfTurn) turns by 90 degrees about z.
    const float halfTurn = std::sqrt(0.5f);
    const ApplyCase kCases[] = {
        {"translation only keeps rotation and scale",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("arm", "Translation"), {1, 2, 3, 0}}};
         },
         [](TargetBlenderTest& t) {
             // The upper 3x3 has to be the one the arm started with; the translation column alone
             // is replaced.
             expectMatrix(t.arm->getLocalMatrix(), Matrix4(t.armStart.getUpper3x3(), Vector3(1, 2, 3)));
         }},
        {"rotation (0, 0, 0, 2) is normalised to the identity",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("hips", "Rotation"), {0, 0, 0, 2}}};
         },
         [](TargetBlenderTest& t) { expectMatrix(t.hips->getLocalMatrix(), Matrix4::identity()); }},
        {"a zero rotation stands for none",
         [](TargetBlenderTest& t) {
             // A quaternion of length zero cannot be normalised by dividing by its length, so the
             // expected result is the identity and not a matrix of NaN values.
             return std::vector<SlotValue>{{t.at("hips", "Rotation"), {0, 0, 0, 0}}};
         },
         [](TargetBlenderTest& t) { expectMatrix(t.hips->getLocalMatrix(), Matrix4::identity()); }},
        {"rotation and scale give rotated axes scaled by s",
         [halfTurn](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("hips", "Rotation"), {0, 0, halfTurn, halfTurn}},
                                           {t.at("hips", "Scale"), {2, 3, 4, 0}},
                                           {t.at("hips", "Translation"), {7, 8, 9, 0}}};
         },
         [](TargetBlenderTest& t) {
             // The quarter turn takes x to y and y to -x, and each turned axis is then scaled: x
             // by 2 gives (0, 2, 0), y by 3 gives (-3, 0, 0), z by 4 gives (0, 0, 4). Scaling
             // after the rotation instead would give (0, 3, 0) and (-2, 0, 0), so the case pins
             // down the order.
             const Matrix4 expected(Vector4(0, 2, 0, 0), Vector4(-3, 0, 0, 0), Vector4(0, 0, 4, 0),
                                    Vector4(7, 8, 9, 1));
             expectMatrix(t.hips->getLocalMatrix(), expected);
         }},
        {"scale only is a diagonal",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("hips", "Scale"), {2, 3, 4, 0}}};
         },
         [](TargetBlenderTest& t) {
             expectMatrix(t.hips->getLocalMatrix(), Matrix4::scale(Vector3(2, 3, 4)));
         }},
        {"two camera extents keep the other two",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("cam", "CameraLeft"), {-5, 0, 0, 0}},
                                           {t.at("cam", "CameraRight"), {6, 0, 0, 0}}};
         },
         [](TargetBlenderTest& t) {
             EXPECT_EQ(t.camera->getLeft(), -5.0f);
             EXPECT_EQ(t.camera->getRight(), 6.0f);
             // These two have no slot here and must still hold what SetUp gave them.
             EXPECT_EQ(t.camera->getBottom(), -2.0f);
             EXPECT_EQ(t.camera->getTop(), 2.0f);
         }},
        {"field of view and planes",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("cam", "CameraFov"), {50, 0, 0, 0}},
                                           {t.at("cam", "CameraZNear"), {0.5f, 0, 0, 0}},
                                           {t.at("cam", "CameraZFar"), {900, 0, 0, 0}}};
         },
         [](TargetBlenderTest& t) {
             EXPECT_EQ(t.camera->getFOV(), 50.0f);
             EXPECT_EQ(t.camera->getNearPlane(), 0.5f);
             EXPECT_EQ(t.camera->getFarPlane(), 900.0f);
         }},
        {"light colour, four components",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("lamp", "LightColor"), {0.1f, 0.2f, 0.3f, 0.4f}}};
         },
         [](TargetBlenderTest& t) {
             const Vector4 color = t.light->getColor();
             // The components are compared as one vector so that a failure prints all four, and
             // the fourth is included because it is animated as well.
             EXPECT_EQ(std::vector<float>({color.getX(), color.getY(), color.getZ(), color.getW()}),
                       std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));
         }},
        {"shader parameters by the name after the second #",
         [](TargetBlenderTest& t) {
             // The third slot holds 7s so that they would be easy to spot if the target without a
             // parameter name wrote to either parameter.
             return std::vector<SlotValue>{
                 {t.at("#material#tint", "ShaderInstanceParameter"), {1, 2, 3, 4}},
                 {t.at("#material#gloss", "ShaderInstanceFloatParameter"), {9, 0, 0, 0}},
                 {t.at("#material", "ShaderInstanceParameter"), {7, 7, 7, 7}}};
         },
         [](TargetBlenderTest& t) {
             const Ruviv::PShaderParameterValue* tint = t.material->findValue("tint", 0);
             ASSERT_NE(tint, nullptr);
             EXPECT_EQ(std::vector<float>(tint->data, tint->data + 4), std::vector<float>({1, 2, 3, 4}));
             const Ruviv::PShaderParameterValue* gloss = t.material->findValue("gloss", 0);
             ASSERT_NE(gloss, nullptr);
             // This parameter is a single float, so the slot's first component is the one that
             // counts.
             EXPECT_EQ(gloss->data[0], 9.0f);
             EXPECT_EQ(t.material->getSetValueCount(), 2u) << "a name without a second # sets nothing";
         }},
        {"morph weight number from the name",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("#face#2", "MorphTargetWeight1"), {0.25f, 0, 0, 0}}};
         },
         [](TargetBlenderTest& t) {
             EXPECT_EQ(t.weights->getWeight(2), 0.25f);
             EXPECT_EQ(t.weights->getWeight(1), 0.0f);
         }},
        {"user attribute int 2.7 stores 2",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{{t.at("#holder#attr:glow", "UserAttributeInt"), {2.7f, 0, 0, 0}}};
         },
         [](TargetBlenderTest& t) {
             // The type changes from the Float that SetUp stored, so writing an int slot sets the
             // type as well as the value.
             EXPECT_EQ(t.attributes->getAttribute(0).getType(), Ruviv::PUserAttributeType::Int);
             EXPECT_EQ(t.attributes->getAttribute(0).getInt(), 2);
         }},
        {"user attribute int -2.7 stores -2",
         [](TargetBlenderTest& t) {
             // The fraction is cut off towards zero; rounding down would give -3 here, which the
             // positive case could not show.
             return std::vector<SlotValue>{{t.at("#holder#attr:glow", "UserAttributeInt"), {-2.7f, 0, 0, 0}}};
         },
         [](TargetBlenderTest& t) { EXPECT_EQ(t.attributes->getAttribute(0).getInt(), -2); }},
        {"user attribute int beyond the int range saturates",
         [](TargetBlenderTest& t) {
             // 1e20 is far above the largest 32-bit int, 2147483647. A plain cast of such a float
             // is undefined behaviour in C++, so the value has to be limited before it is
             // converted.
             return std::vector<SlotValue>{{t.at("#holder#attr:glow", "UserAttributeInt"), {1e20f, 0, 0, 0}}};
         },
         [](TargetBlenderTest& t) { EXPECT_EQ(t.attributes->getAttribute(0).getInt(), INT32_MAX); }},
        {"user attribute bool, float and vector",
         [](TargetBlenderTest& t) {
             return std::vector<SlotValue>{
                 {t.at("#holder#attr:lit", "UserAttributeBool"), {0.6f, 0, 0, 0}},
                 {t.at("#holder#attr:level", "UserAttributeFloat"), {0.125f, 0, 0, 0}},
                 {t.at("#holder#attr:tone", "UserAttributeVector"), {1, 2, 3, 4}}};
         },
         [](TargetBlenderTest& t) {
             EXPECT_EQ(t.attributes->getAttribute(1).getType(), Ruviv::PUserAttributeType::Bool);
             // 0.6 has to count as true, so the value must not be cut to an int first, which would
             // give 0.
             EXPECT_TRUE(t.attributes->getAttribute(1).getBool());
             EXPECT_EQ(t.attributes->getAttribute(2).getFloat(), 0.125f);
             const Vector4 tone = t.attributes->getAttribute(3).getVector();
             EXPECT_EQ(tone.getW(), 4.0f);
         }},
        {"a bound object of the wrong class is skipped",
         [](TargetBlenderTest& t) {
             // Rebinds three targets to objects of another class: the camera's to a shader
             // instance, the attribute's to a node and the light's to a camera. The next case
             // starts from a new SetUp, so these bindings do not last.
             EXPECT_EQ(
                 t.instance->setTargetObject(static_cast<uint32_t>(t.set->findTargetName("cam")), t.material),
                 PE_RESULT_NO_ERROR);
             EXPECT_EQ(t.instance->setTargetObject(
                           static_cast<uint32_t>(t.set->findTargetName("#holder#attr:glow")), t.hips),
                       PE_RESULT_NO_ERROR);
             EXPECT_EQ(
                 t.instance->setTargetObject(static_cast<uint32_t>(t.set->findTargetName("lamp")), t.camera),
                 PE_RESULT_NO_ERROR);
             return std::vector<SlotValue>{{t.at("cam", "CameraLeft"), {-5, 0, 0, 0}},
                                           {t.at("cam", "CameraFov"), {50, 0, 0, 0}},
                                           {t.at("lamp", "LightColor"), {9, 9, 9, 9}},
                                           {t.at("#holder#attr:glow", "UserAttributeInt"), {3, 0, 0, 0}},
                                           {t.at("#material#", "Translation"), {1, 1, 1, 0}},
                                           {t.at("arm", "Translation"), {1, 2, 3, 0}}};
         },
         [](TargetBlenderTest& t) {
             EXPECT_EQ(t.material->getSetValueCount(), 0u);
             // Still the Float type from SetUp, so the int slot did not reach the attribute list
             // by another way.
             EXPECT_EQ(t.attributes->getAttribute(0).getType(), Ruviv::PUserAttributeType::Float);
             EXPECT_EQ(t.hips->getLocalMatrix().getTranslation().getX(), 0.0f);
             EXPECT_EQ(t.arm->getLocalMatrix().getTranslation().getZ(), 3.0f)
                 << "the rest of the frame applies";
         }},
    };
    for (const ApplyCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The test framework has already run SetUp before this body and runs TearDown after it.
        // Tearing down first and setting up second keeps the calls paired for each case.
        TearDown();
        SetUp();
        // The slots are asked for after SetUp because the table positions and objects belong to
        // the new set.
        apply(c.slots(*this));
        c.check(*this);
    }
}

TEST_F(TargetBlenderTest, UnboundTargetsAndAbsentSlotsChangeNothing)
{
    // A null object unbinds the target, so its slot, though present, has nothing to write to and
    // the arm stays as it was.
    ASSERT_EQ(instance->setTargetObject(static_cast<uint32_t>(set->findTargetName("arm")), nullptr),
              PE_RESULT_NO_ERROR);
    apply({{at("arm", "Translation"), {1, 2, 3, 0}}});
    expectMatrix(arm->getLocalMatrix(), armStart);
    // With no slot present, the bound hips must not be reset or rebuilt either; they keep the
    // identity.
    apply({});
    expectMatrix(hips->getLocalMatrix(), Matrix4::identity());
    EXPECT_EQ(blender->applyToTargets(nullptr, AnimationTest::makeSlots(set, {}).data()),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(TargetBlenderTest, ConnectionsAndDataSourceChecks)
{
    char name[32] = {};
    EXPECT_EQ(blender->getInputName(0, name, sizeof(name)), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(name, "Anim Data Source");
    // The name has 16 characters and needs 17 bytes with its terminator, so a buffer of 16 is one
    // short.
    EXPECT_EQ(blender->getInputName(0, name, 16), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(blender->getInputName(1, name, sizeof(name)), Ruviv::PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(blender->getInputName(0, nullptr, 32), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(blender->getInputType(0), Ruviv::kAnimationConnectionSlotArray);
    EXPECT_EQ(blender->getOutputCount(), 0u);
    EXPECT_EQ(blender->getOutputName(0, name, sizeof(name)), Ruviv::PE_RESULT_OUT_OF_RANGE);
    // This controller is the end of a network: it has no outputs and no evaluation function, and
    // does its work in applyToTargets.
    EXPECT_EQ(blender->getEvaluateFunction(), nullptr);

    auto* other = make<Ruviv::PAnimationSet>("other");
    auto* foreign = make<Ruviv::PAnimationPackedTargetBlenderController>("foreign");
    ASSERT_EQ(foreign->setAnimationSet(other, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    // Slots are matched to targets by table position, so a source that works on another set would
    // put values on the wrong targets. The connection is refused.
    EXPECT_EQ(blender->setDataSource(foreign, Ruviv::getDefaultLinkHandler()), Ruviv::PE_RESULT_NOT_FOUND);
    auto* unset = make<Ruviv::PAnimationTargetBlenderController>("unset");
    // Without a set of its own the controller has nothing to compare the source's set with, which
    // gives a different error from a mismatch.
    EXPECT_EQ(unset->setDataSource(foreign, Ruviv::getDefaultLinkHandler()),
              Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(blender->setInput(1, nullptr), Ruviv::PE_RESULT_OUT_OF_RANGE);
}

TEST_F(TargetBlenderTest, PackedVariantListsNodeMatricesAndPassesSlotsThrough)
{
    auto* packed = make<Ruviv::PAnimationPackedTargetBlenderController>("packed");
    ASSERT_EQ(packed->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    uint32_t size = 0;
    void* packet = packed->buildPacket(instance, size, nullptr);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(size, packed->getPacketSize());
    // The packet holds one pointer for each table entry, in table order, so the same index serves
    // both lists.
    const Matrix4* const* matrices = Ruviv::PAnimationPackedTargetBlenderController::getMatrices(packet);
    for (uint32_t i = 0; i < set->getTargetTableCount(); ++i) {
        const Ruviv::PAnimationTargetEntry& entry = set->getTargetTable()[i];
        const std::string name = set->getTargetName(entry.targetNameIndex);
        // An entry with one of the three lowest flag bits set counts as a transform here; for the
        // others the pointer must be null.
        const bool transform = (entry.targetFlags & 7) != 0;
        // The addresses are compared, not the values, so the packet has to point at the node's own
        // local matrix. The three hips entries share one pointer, and the transform entry named
        // "#material#" gives null because it is not a node.
        const Matrix4* expected = !transform       ? nullptr
                                  : name == "hips" ? &hips->getLocalMatrix()
                                  : name == "arm"  ? &arm->getLocalMatrix()
                                                   : nullptr;
        EXPECT_EQ(matrices[i], expected) << name << " entry " << i;
    }
    // The list has one element more than the table, a null that ends it.
    EXPECT_EQ(matrices[set->getTargetTableCount()], nullptr);

    // One slot is present and the rest are absent, so the comparison below also shows that absent
    // slots stay absent.
    const AnimationTest::Slots input = AnimationTest::makeSlots(set, {{at("hips", "Scale"), {1, 2, 3, 0}}});
    AnimationTest::InstanceData data(packed);
    const AnimationTest::Slots output = AnimationTest::evaluate(packed, {&input}, data.get());
    // The sizes are checked first because the memcmp reads as many bytes from the output as the
    // input holds.
    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(std::memcmp(output.data(), input.data(), input.size() * sizeof(Ruviv::PAnimationSlot)), 0);
}

} // namespace
