/*
 * Builds a player's character from the look that belongs to its index and answers questions about
 * it. The constructor makes the model, its palette, the eyes with their controller and state, the
 * prediction box and the pointer. Other methods give the screen position, the point where a rider
 * stands, the stencil setting and the dance to join. The screen position is cached behind a dirty
 * flag. findTotemInRange yields the dance step that chooseDance turns into an animation name.
 */
#include "Client/ClientTuk.h"

#include "Client/Client.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/ClientTotem.h"
#include "Client/EyeControllers.h"
#include "Client/EyeShape.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Client/Model.h"
#include "Client/PlayerPointer.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/FindBoneWithName.h"
#include "Presentation/PaletteController.h"
#include "Presentation/Scene.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectFactory.h"

#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <cmath>

namespace {

// What tells the three characters apart.
struct CharacterLook
{
    const char* modelName;
    const char* description;
    int32_t paletteColumn;
    float height;
    float topOfHeadOffset;
    float scale;
    // A function pointer, so the shape is made for the chosen character when the constructor calls
    // it.
    EyeShape (*eyeShape)();
    // The cell gates the character passes, as its server box's.
    int32_t collisionKind;
};

// Any index other than 1 and 2, negative ones included, gives pim. The values are matched to the
// fields by position, so a new field needs its value at the same place in all three lists.
CharacterLook lookOf(int32_t index)
{
    switch (index) {
    case 1:
        return {"lox_animations_2",
                "lox",
                PALETTES_COORDINATE_LOX_X,
                TUKPHYSICS_LOX_HEIGHT,
                TUKPHYSICS_LOX_TOP_OF_HEAD_OFFSET,
                GAME_MODEL_SCALE,
                &EyeShape::makeLox,
                3};
    case 2:
        // The extra scale applies to the model alone; the height goes into the box as it stands.
        return {"wuz_animations_2",
                "wuz",
                PALETTES_COORDINATE_WUZ_X,
                TUKPHYSICS_WUZ_HEIGHT,
                TUKPHYSICS_WUZ_TOP_OF_HEAD_OFFSET,
                GAME_MODEL_SCALE * TUKPHYSICS_WUZ_SCALE,
                &EyeShape::makeWuz,
                4};
    default:
        return {"pim_animations_2",
                "pim",
                PALETTES_COORDINATE_PIM_X,
                TUKPHYSICS_PIM_HEIGHT,
                TUKPHYSICS_PIM_TOP_OF_HEAD_OFFSET,
                GAME_MODEL_SCALE,
                &EyeShape::makePim,
                2};
    }
}

} // namespace

// The pointer is made from the member characterIndex, and members are initialised in the order of
// their declaration, so characterIndex must stay declared before pointer.
ClientTuk::ClientTuk(const TukPacket& message)
    : ClientObject(message), characterIndex(message.characterIndex),
      boredomTimer(randomFloat(TUKPHYSICS_BOREDOM_MIN_TIME, TUKPHYSICS_BOREDOM_MAX_TIME)),
      pointer(std::make_unique<PlayerPointer>(characterIndex))
{
    const CharacterLook look = lookOf(characterIndex);
    size = Vector2(TUKPHYSICS_WIDTH, look.height);
    topOfHeadOffset = look.topOfHeadOffset;
    const Vector2i colour(look.paletteColumn, PALETTES_COORDINATE_TUK_Y);
    const Vector2i shade(PALETTES_COORDINATE_GENERAL_SHADE_X, PALETTES_COORDINATE_GENERAL_SHADE_Y);
    model.reset(
        Model::createAnimatedFromFile(this, level, look.modelName, 0, colour, shade, look.description, -1));
    // Set before the stencil call at the end of the constructor, which reaches the shader pass
    // through the palette controller. The swatches are those the model was created with.
    model->setPaletteController(new ColorShadowPaletteController(
        *model, Model::getGradientTexture(), colour.x, colour.y, shade.x, shade.y, true, characterIndex));
    model->setUniformScale(look.scale);
    model->setBoxSize(size);
    // The model starts at the origin with the characters' depth; the packet's position is not
    // given to it here.
    model->setPosition(Vectormath::Aos::Vector3(0.0f, 0.0f, Z_DEPTHS_TUK));
    eyes = std::make_unique<Eyes>(this, model->getRootNode(), "Eye", "OmhoogKijkBot", "Hip", "Spine01",
                                  look.eyeShape(), 1, -1, true, characterIndex);
    eyes->clearLookTarget();
    eyeController = std::make_unique<PlayerEyeController>(this);
    eyeState = std::make_unique<PlayerEyeState>(this);
    // No owner: the box reports its contacts to no one.
    if (level != nullptr) {
        // Without a level the box stays null, so code that uses it has to check.
        predictionBox = std::make_unique<PhysicsBox>(level, Vector2(), size, nullptr);
        predictionBox->setMass(1.0f);
        predictionBox->setPasserClass(look.collisionKind);
        predictionBox->setBounce(0.0f);
    }
    // Goes through the palettes of both the model and the eyes, so both must exist by now.
    setStencilTest(0, false);
    carrying = message.hasRiders;
}

// The model goes first, then the eyes, their controller and state, the prediction box, then the
// pointer.
ClientTuk::~ClientTuk()
{
    model.reset();
    eyes.reset();
    eyeController.reset();
    eyeState.reset();
    predictionBox.reset();
    pointer.reset();
}

Vector2 ClientTuk::getEyePosition() const
{
    return eyes->getEyePosition();
}

// Computes at most once until the flag is raised again. Without a scene or camera the last value
// is returned and the flag stays up, so the next call tries again.
Vector2 ClientTuk::getScreenPosition()
{
    if (!screenPositionDirty) {
        return screenPosition;
    }
    const Scene* scene = Client::getInstance().getTopScene();
    const Ruviv::PCameraNode* camera = scene != nullptr ? scene->getCamera() : nullptr;
    if (camera == nullptr) {
        return screenPosition;
    }
    if (Ruviv::PNode* root = model->getRootNode()) {
        root->updateGlobalMatrix();
    }
    const Vectormath::Aos::Vector3 p = model->getPosition();
    // World y runs opposite to scene y, hence the minus. Dividing by w gives normalised device
    // coordinates: (2, 1) with w 4 becomes (0.5, 0.25), and points in view lie between -1 and 1.
    const Vectormath::Aos::Vector4 q =
        camera->getViewProjection() * Vectormath::Aos::Vector4(p.getX(), -p.getY(), p.getZ(), 1.0f);
    screenPosition = Vector2(q.getX() / q.getW(), q.getY() / q.getW());
    screenPositionDirty = false;
    return screenPosition;
}

float ClientTuk::getPhaseSine() const
{
    return std::sin(lightPhase);
}

// Treats the model and the eyes alike, so that one is not masked without the other. The state is
// written to pass 0 of the shader group, not to the instance, so it reaches whatever else draws
// with that group. A missing link in the chain skips that part.
void ClientTuk::setStencilTest(int32_t reference, bool enable)
{
    for (const PaletteController* controller :
         {model->getPaletteController(), eyes->getPaletteController()}) {
        const Ruviv::PShaderInstance* instance = controller != nullptr ? controller->getInstance() : nullptr;
        Ruviv::PShaderGroup* group = instance != nullptr ? instance->getShaderGroup() : nullptr;
        Ruviv::PShaderGroupPass* pass = group != nullptr ? group->getPass(0) : nullptr;
        if (pass == nullptr) {
            continue;
        }
        // The cast expects a reference that is not negative: -1 would become 4294967295.
        setStencilEqual(pass, uint32_t(reference));
        if (!enable) {
            // Off, keeping the reference and function for the next time it is on.
            pass->setStencilState(false, pass->getState().stencilFront);
        }
    }
}

Vector2 ClientTuk::getAttachPoint()
{
    // The server's box has already crossed the split while the model still stands on the side it
    // left: the rider goes to the top of the box on its new side.
    const ServerObjectFactory* factory = Server::getInstance().getFactory();
    // With no factory, player or box on this machine the point comes from the model below.
    ServerObject* server = factory != nullptr ? factory->getPlayer(characterIndex) : nullptr;
    if (server != nullptr && server->hasBox()) {
        PhysicsBox* box = server->getBox();
        const int32_t region = box->getRegionValue();
        if (model->isUpright() != region) {
            // A non-zero region takes the top edge; in region 0 the character hangs upside down,
            // so its head is at the bottom edge.
            return Vector2(box->getPosition().x, region != 0 ? box->getTop() : box->getBottom());
        }
    }
    Ruviv::PNode* root = model->getRootNode();
    Ruviv::PNode* bone = nullptr;
    if (root != nullptr) {
        FindBoneWithName find("Attach_bone");
        (void)find.traverseFrom(root, nullptr);
        bone = find.getFound();
    }
    if (bone == nullptr) {
        // Every player model has the bone; without it the other character stands on the box.
        if (!attachBoneMissingLogged) {
            attachBoneMissingLogged = true;
            Log::write("ClientTuk: the model of character " + std::to_string(characterIndex) +
                       " has no Attach_bone; the top of its box is used");
        }
        // World y grows downwards: at y 100 with a height of 20, an up sign of 1 gives 90 and one
        // of -1 gives 110.
        return Vector2(position.x, position.y - model->getUpSign() * size.y / 2.0f);
    }
    // Refreshed first, as the stored matrix may be from an earlier pose. The y is negated back to
    // world coordinates: a translation of (3, -7) gives (3, 7).
    bone->updateGlobalMatrix();
    const Vectormath::Aos::Vector3 t = bone->getGlobalMatrix().getTranslation();
    return Vector2(t.getX(), -t.getY());
}

// Writes a line per character as id, index, x and y, for example "shown 12 1 3.500000 -2.000000".
// Without a listener or characters the text is empty.
std::string ClientTuk::listShownCharacters()
{
    std::string text;
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    if (listener == nullptr) {
        return text;
    }
    for (const ClientObject* object : listener->getObjects()) {
        if (object->getObjectType() != ObjectType::Tuk) {
            continue;
        }
        // The type test above is what makes this unchecked cast valid.
        const auto* tuk = static_cast<const ClientTuk*>(object);
        text += "shown " + std::to_string(tuk->getRuntimeId()) + " " + std::to_string(tuk->characterIndex) + " " +
                std::to_string(tuk->position.x) + " " + std::to_string(tuk->position.y) + "\n";
    }
    return text;
}

// Takes the first totem in list order that is in range, which need not be the nearest. Just the
// horizontal distance counts, and one equal to the range is outside. On false danceStep is left
// untouched, so the caller must not rely on it.
bool ClientTuk::findTotemInRange(int32_t& danceStep) const
{
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    if (listener == nullptr) {
        return false;
    }
    for (ClientObject* object : listener->getObjects()) {
        if (object->getObjectType() != ObjectType::Totem) {
            continue;
        }
        if (std::fabs(object->getModel()->getPosition().getX() - position.x) < TOTEM_TUK_DANCE_RANGE) {
            danceStep = static_cast<const ClientTotem*>(object)->getDanceStep();
            return true;
        }
    }
    return false;
}

// Tests the thresholds from the highest down. If they were 2, 5 and 8, step 9 would give "Dance3"
// even while carrying, step 6 "Dance2" or null while carrying, and step 2 null because the
// comparison is strict. Null means no dance, so callers must check for it.
const char* ClientTuk::chooseDance(int32_t danceStep, bool carrying)
{
    if (danceStep > TOTEM_TUK_DANCE_3_SCORE) {
        return "Dance3";
    }
    if (carrying) {
        return nullptr;
    }
    if (danceStep > TOTEM_TUK_DANCE_2_SCORE) {
        return "Dance2";
    }
    return danceStep > TOTEM_TUK_DANCE_1_SCORE ? "Dance1" : nullptr;
}
