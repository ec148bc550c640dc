/*
 * Shows a totem as three animated models that take their place, side and dance step from the state
 * packets. applyState places the pieces and hands the step to setDanceStep, which picks the
 * animation, the music track and the open eyes. update then advances the models and moves the eye
 * owners along before the eyes are stepped. The bottom piece is the inherited model and serves as
 * the reference point for the track, the tile lookup in update and the curve point. After onDance
 * the packets are no longer read, and their arrival merely renews the party dance.
 */
#include "Client/ClientTotem.h"

#include "Client/EyeControllers.h"
#include "Client/EyeShape.h"
#include "Client/Eyes.h"
#include "Client/Model.h"
#include "Client/TotemEyeOwner.h"
#include "Client/TotemSettings.h"

#include "Levels/Level.h"

#include "Application/LevelGameQueries.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/AnimationController.h"
#include "Presentation/ContentManager.h"
#include "Presentation/LevelServices.h"
#include "Server/TotemDances.h"

#include <algorithm>

namespace {

// The palette controller that colours a piece in its swatch with the totem's shade.
constexpr int32_t kPiecePaletteKind = 1;
// The eyes' shader variant of every enemy and totem.
constexpr int32_t kTotemEyeShader = 4;

// The debug test step shared by all totems: every call counts down from 100, and each time the count
// runs out the step moves on, back to 0 after 9.
struct TestStep
{
    int32_t countdown = 100;
    int32_t step = 0;
};
// One instance serves the whole program, so totems use up the count together: with two of them, 50
// messages to each make the 100 calls.
TestStep testStep;

// The count drops before it is tested: calls 1 to 99 return step 0, call 100 refills the count and
// returns 1, and call 200 returns 2. The modulo brings the step after the last back to 0.
int32_t nextTestStep()
{
    if (--testStep.countdown <= 0) {
        testStep.countdown = 100;
        testStep.step = (testStep.step + 1) % TotemDances::kStepCount;
    }
    return testStep.step;
}

// The eye shape of the piece at that index of the settings document, in the totem's eye swatch. A
// missing document gives the bouncer eyes (logged once).
EyeShape pieceEyeShape(const TotemSettings* settings, int32_t index)
{
    // Static, so the three calls of one constructor and those of later totems share one log line.
    static bool missingLogged = false;
    if (settings == nullptr && !missingLogged) {
        missingLogged = true;
        Log::write("ClientTotem: no totem settings \"" + TOTEM_FILENAME +
                   "\"; the pieces get the bouncer eyes");
    }
    EyeShape shape = settings != nullptr ? settings->getEyeShape(index) : EyeShape::makeBouncer();
    // Set after the choice, so the totem swatch replaces whatever swatch the settings or the
    // bouncer shape brought.
    shape.eyeSwatch = Vector2i(PALETTES_COORDINATE_TOTEM_EYES_X, PALETTES_COORDINATE_TOTEM_EYES_Y);
    return shape;
}

// Eyes on the piece's bones named with its prefix.
std::unique_ptr<Eyes> makePieceEyes(TotemEyeOwner* owner, const Model& piece, const std::string& prefix,
                                    const EyeShape& shape)
{
    // The prefix must match the bone names in the piece's model: "Big" asks for
    // "Big_EyeBone_Base", "Big_EyeBone_Tip", "Big_Root" and "Big_Spine".
    auto eyes =
        std::make_unique<Eyes>(owner, piece.getRootNode(), prefix + "_EyeBone_Base", prefix + "_EyeBone_Tip",
                               prefix + "_Root", prefix + "_Spine", shape, 1, -1, false, kTotemEyeShader);
    eyes->clearLookTarget();
    return eyes;
}

} // namespace

ClientTotem::ClientTotem(const TotemPacket& message)
    : ClientObject(message), dances(std::make_unique<TotemDances>())
{
    // createPieceModel returns a raw pointer that the caller owns; it goes straight into the smart
    // pointer.
    model.reset(createPieceModel(TOTEM_MON_MODEL,
                                 Vector2i(PALETTES_COORDINATE_TOTEM_MON_X, PALETTES_COORDINATE_TOTEM_MON_Y)));
    fonModel.reset(createPieceModel(
        TOTEM_FON_MODEL, Vector2i(PALETTES_COORDINATE_TOTEM_FON_X, PALETTES_COORDINATE_TOTEM_FON_Y)));
    jonModel.reset(createPieceModel(
        TOTEM_JON_MODEL, Vector2i(PALETTES_COORDINATE_TOTEM_JON_X, PALETTES_COORDINATE_TOTEM_JON_Y)));

    // The models must exist by now: the owners start at their positions and the eyes hang on their
    // root nodes.
    monEyeOwner = std::make_unique<TotemEyeOwner>(level, model->getPositionXY());
    fonEyeOwner = std::make_unique<TotemEyeOwner>(level, fonModel->getPositionXY());
    jonEyeOwner = std::make_unique<TotemEyeOwner>(level, jonModel->getPositionXY());

    const TotemSettings* settings = ContentManager::getInstance().getTotemSettings(TOTEM_FILENAME);
    // The settings document is indexed from the bottom up: 0 is the big piece, 1 the medium and 2
    // the small one.
    monEyes = makePieceEyes(monEyeOwner.get(), *model, "Big", pieceEyeShape(settings, 0));
    fonEyes = makePieceEyes(fonEyeOwner.get(), *fonModel, "Medium", pieceEyeShape(settings, 1));
    jonEyes = makePieceEyes(jonEyeOwner.get(), *jonModel, "Small", pieceEyeShape(settings, 2));
    // Owner and eyes refer to each other. The eyes need the owner when they are made, so the owner
    // is told of its eyes afterwards, and before a controller is built on it.
    monEyeOwner->setEyes(monEyes.get());
    fonEyeOwner->setEyes(fonEyes.get());
    jonEyeOwner->setEyes(jonEyes.get());

    monEyeController = std::make_unique<EnemyEyeController>(monEyeOwner.get());
    fonEyeController = std::make_unique<EnemyEyeController>(fonEyeOwner.get());
    jonEyeController = std::make_unique<EnemyEyeController>(jonEyeOwner.get());

    // Until the first state arrives the pieces play dance 0 at rate 1; startDance later uses the
    // rate of the music. A piece without an animation controller is skipped.
    for (Model* piece : {model.get(), fonModel.get(), jonModel.get()}) {
        if (AnimationController* controller = piece->getAnimationController()) {
            controller->startAnimation(TotemDances::getDanceName(0), 1.0f, true);
        }
    }
}

ClientTotem::~ClientTotem()
{
    model.reset();
    fonModel.reset();
    jonModel.reset();
    monEyeOwner.reset();
    fonEyeOwner.reset();
    jonEyeOwner.reset();
    monEyes.reset();
    fonEyes.reset();
    jonEyes.reset();
    monEyeController.reset();
    fonEyeController.reset();
    jonEyeController.reset();
    dances.reset();
}

Model* ClientTotem::createPieceModel(const std::string& file, Vector2i swatch)
{
    Model* piece = Model::createAnimatedFromFile(
        this, level, file, kPiecePaletteKind, swatch,
        Vector2i(PALETTES_COORDINATE_TOTEM_SHADER_X, PALETTES_COORDINATE_TOTEM_SHADER_Y), "totems", -1);
    piece->setUniformScale(LEVELMAN_MODEL_SCALE);
    // Every piece stands on the bottom piece's box, so the three share a floor point and stack as
    // modelled. The box is set before the push back, which places the model: a totem whose messages
    // keep it at the origin would otherwise never have its box applied.
    piece->setBoxSize(Vector2(TOTEM_MON_SIZE_X, TOTEM_MON_SIZE_Y));
    // The position is read back so that the push changes the depth alone. applyState later passes
    // just x and y.
    const Vectormath::Aos::Vector3 p = piece->getPosition();
    piece->setPosition(Vectormath::Aos::Vector3(p.getX(), p.getY(), p.getZ() - TOTEM_DEPTH));
    piece->clearFollowSplit();
    return piece;
}

void ClientTotem::applyState(const StatePacket& message, float)
{
    // Returns before the packet is read, so a partying totem keeps its place, its eyes and its
    // danceStep. getDanceStep therefore still reports the last step shown, not the party dance.
    if (partying) {
        startDance(TotemDances::getDanceName(DIRECTOR_TOTEM_DANCE));
        // 9 is the suffix that step 8 gets in setDanceStep.
        setTotemTrack(9);
        return;
    }
    const auto& state = static_cast<const TotemPacket&>(message);
    // Looked up once at the totem's point and given to all three pieces, so they turn over
    // together. Without a level the kind is 1, which update treats as the side with a positive eye
    // offset.
    const int32_t kind =
        level != nullptr ? getLevelServices().getTileKindAt(*level, state.position.x, state.position.y) : 1;
    for (Model* piece : {model.get(), fonModel.get(), jonModel.get()}) {
        piece->setPosition(state.position.x, state.position.y);
        piece->setUpright(kind);
    }
    setDanceStep(state.danceStep);
}

void ClientTotem::setDanceStep(int32_t step)
{
    // With the debug switch on, the step sent by the server is replaced.
    if (isDebugSwitchOn(DEBUGGING_TEST_TOTEM_DANCES)) {
        step = nextTestStep();
    }
    // The step names an animation and indexes the dance table: one from the peer is kept in range.
    step = std::clamp(step, 0, TotemDances::kStepCount - 1);
    danceStep = step;
    // Track suffixes start at 1 while steps start at 0: step 0 plays suffix 1 and step 9 suffix
    // 10.
    setTotemTrack(step + 1);
    startDance(TotemDances::getDanceName(step));
    const int32_t open = dances->getDance(step);
    // The order of this array makes the eyes open from the top. With 2 from the dance table, Jon
    // and Fon open and Mon closes; 0 closes all three.
    Eyes* topDown[] = {jonEyes.get(), fonEyes.get(), monEyes.get()};
    for (int32_t i = 0; i < 3; ++i) {
        if (i < open) {
            topDown[i]->open();
        } else {
            topDown[i]->close();
        }
    }
}

// Beats per minute over 60 gives beats per second as the playing rate: 120 would give 2.0. It is
// called on each state message, also when the name has not changed.
void ClientTotem::startDance(const std::string& name)
{
    for (Model* piece : {model.get(), fonModel.get(), jonModel.get()}) {
        if (AnimationController* controller = piece->getAnimationController()) {
            controller->startAnimation(name, MUSIC_TOTEM_MUSIC_BPM / 60.0f, true);
        }
    }
}

// Overwrites the level's own track name through the pointer. The place is the model's x, so
// applyState positions the pieces before the step is shown. Without a level, or without a track at
// that x, nothing happens.
void ClientTotem::setTotemTrack(int32_t suffix)
{
    Level* played = getLevelServices().getLevel();
    if (std::string* track = played != nullptr ? played->getMusicTrackAt(model->getPosition().getX()) : nullptr) {
        *track = MUSIC_TOTEM_TRACK_NAME + std::to_string(suffix);
    }
}

void ClientTotem::update(float frameTime)
{
    const Vectormath::Aos::Vector3 p = model->getPosition();
    // Done on the first update alone, from where the model stands at that moment; the flag is set
    // even when there is no level. Half the zoom is taken off both axes: a totem at (100, 50) with
    // a zoom of 20 adds (90, 40).
    if (!curvePointAdded) {
        if (Level* played = getLevelServices().getLevel()) {
            played->getGame().addCurvePoint(Vector2(p.getX() - CAMERA_ZOOM / 2.0f, p.getY() - CAMERA_ZOOM / 2.0f));
        }
        curvePointAdded = true;
    }
    const int32_t kind = level != nullptr ? getLevelServices().getTileKindAt(*level, p.getX(), p.getY()) : 1;
    // The eye offset flips with the side: an offset of 5 at y 100 puts the owner at 105 for kind 1
    // and at 95 otherwise.
    const float sign = kind == 1 ? 1.0f : -1.0f;
    // The models advance first because the eyes sit on their bones and must see this frame's pose.
    jonModel->update(frameTime);
    model->update(frameTime);
    fonModel->update(frameTime);
    const struct
    {
        Model* piece;
        EnemyEyeController* controller;
        TotemEyeOwner* owner;
        Eyes* eyes;
        float offset;
    } pieces[] = {
        {model.get(), monEyeController.get(), monEyeOwner.get(), monEyes.get(), TOTEM_EYES_MON_Y_OFFSET},
        {fonModel.get(), fonEyeController.get(), fonEyeOwner.get(), fonEyes.get(), TOTEM_EYES_FON_Y_OFFSET},
        {jonModel.get(), jonEyeController.get(), jonEyeOwner.get(), jonEyes.get(), TOTEM_EYES_JON_Y_OFFSET},
    };
    // The order matters: the controller sets the look target while the owner still has its
    // previous place, then the owner moves to the piece, and the eyes are stepped last with both
    // up to date.
    for (const auto& piece : pieces) {
        piece.controller->update();
        piece.controller->applyLookTarget();
        const Vector2 at = piece.piece->getPositionXY();
        piece.owner->setPosition(Vector2(at.x, at.y + sign * piece.offset));
        piece.eyes->update(frameTime);
    }
}

// Just raises the flag. The dance and its track start with the next state message, and nothing in
// this class lowers the flag again.
void ClientTotem::onDance()
{
    partying = true;
}
