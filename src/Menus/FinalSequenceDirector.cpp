/*
 * Plays the end sequence as a state machine: it covers the screen, sets up the party, zooms out,
 * cycles the level's themes with the credits on top, then pans through the camera regions and
 * returns to the menus. Timed steps advance in update, while steps that depend on the fader
 * advance in onCovered and onCleared, where the current state decides what the callback means.
 * Scene changes such as placing the figures or moving the camera to another region happen in
 * onCovered, while the screen is hidden. One step timer is reused by successive states, so each
 * restarts it before relying on it.
 */
#include "Menus/FinalSequenceDirector.h"

#include "Menus/CreditScroller.h"
#include "Menus/FinalDude.h"
#include "Menus/ScreenFader.h"

#include "Client/Client.h"
#include "Client/PaletteManager.h"

#include "Levels/Level.h"

#include "Server/ServerObject.h"

#include "Networking/ObjectEventPackets.h"

#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Presentation/Camera.h"
#include "Presentation/LevelServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/Log.h"

#include <string>

namespace {

constexpr char kLayoutName[] = "partythemes";
constexpr char kPartyRegion[] = "partyzone";
// The server object types that dance at the party.
constexpr int32_t kLevelManType = 8;
constexpr int32_t kTotemType = 9;

Camera* camera()
{
    return Client::getInstance().getCamera();
}

void restart(Timer& timer, float duration)
{
    timer.setDuration(duration);
    timer.restart();
}

} // namespace

FinalSequenceDirector::FinalSequenceDirector()
    : Menu(kLayoutName), fader(std::make_unique<ScreenFader>(this)),
      credits(std::make_unique<CreditScroller>())
{
}

FinalSequenceDirector::~FinalSequenceDirector() = default;

void FinalSequenceDirector::setState(int32_t next)
{
    state = next;
    Log::write("The end sequence is in state " + std::to_string(state));
}

// Resetting first lets the sequence be started again from any state, with nothing left over from
// an earlier run.
void FinalSequenceDirector::start()
{
    reset();
    setState(kWaitingToBegin);
}

void FinalSequenceDirector::reset()
{
    startCountdown = DIRECTOR_INITIAL_WAIT_TIME;
    fader->reset();
    // One credits popup lives as long as the director: the popup stack may still hold it after it
    // was told to leave, so it is only reset, never replaced.
    credits->reset();
    // Written directly and not through setState, so a reset leaves no line in the log.
    state = kIdle;
    waitKind = 0;
    stepTimer.stop();
    themeTimer.stop();
    zoomStart = 0.0f;
    zoomEnd = 0.0f;
    pim.reset();
    lox.reset();
    themeIndex = 0;
    creditsShown = false;
    reminiscing = false;
    nextRegionKnown = false;
    fadeStarted = false;
    fadeTriggerX = 0.0f;
    // setUpParty freezes the camera, so a run dropped halfway must give it back here.
    if (Camera* view = camera()) {
        view->setFrozen(false);
    }
    // The input blocked once the party is set up is released nowhere else in the director.
    InputManager::getInstance().releaseControl();
    // A global setting that is off from the party's set-up until the zoom ends; a reset between
    // the two must turn it on again.
    DECORATION_PARALLAX_ENABLED = true;
}

void FinalSequenceDirector::resetForLevel()
{
    // The level's music is never held, so it needs no resuming.
    DECORATION_PARALLAX_ENABLED = true;
    reset();
}

void FinalSequenceDirector::onCleared()
{
    // The step timer has been running since setUpParty, so the zoom delay overlaps the fade: with
    // a fade of 2 seconds and a delay of 3, the zoom starts 3 seconds after the set-up and not 5.
    if (state == kRevealingParty) {
        waitKind = kWaitForZoom;
        setState(kWaiting);
        fader->setActive(false);
    } else if (state == kBackToMenus) {
        // The reset waits until the menus are in view, which keeps the input blocked during the
        // change.
        reset();
    }
}

void FinalSequenceDirector::onCovered()
{
    if (state == kCovering) {
        // Must come first: it makes the two figures used below and leaves them looking outward,
        // from where their looking around begins.
        setUpParty();
        pim->startLookingAround();
        lox->startLookingAround();
        InputManager::getInstance().blockInput();
    } else if (state == kParty) {
        // Leaving kParty stops partyStep, which freezes the palettes every frame; only then can
        // the unfreeze below last.
        setState(kBetweenRegions);
        if (Level* level = getLevelServices().getLevel()) {
            level->clearTheme();
        }
        if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
            palettes->unfreeze();
        }
        jumpToNextRegion();
    } else if (state == kPanning) {
        setState(kBetweenRegions);
        // Lets pan start a new cover in the region that the jump moves to.
        fadeStarted = false;
        jumpToNextRegion();
    }
}

void FinalSequenceDirector::setUpParty()
{
    setState(kRevealingParty);
    Level* level = getLevelServices().getLevel();
    if (level != nullptr) {
        level->clearTheme();
    }
    const Vector2 centre = (level != nullptr ? level->getCameraRegionArea(kPartyRegion) : Rectanglei()).getCenter();
    if (Camera* view = camera()) {
        view->setFrozen(true);
        view->setPosition(centre);
        view->setZoom(DIRECTOR_ZOOMED_IN_AMOUNT);
    }
    pim = std::make_unique<FinalDude>(0);
    // The place is set before lookOutward below, which measures its point from the figure's
    // position.
    pim->moveTo(centre + Vector2(DIRECTOR_PIM_OFFSET_X, DIRECTOR_PIM_OFFSET_Y));
    lox = std::make_unique<FinalDude>(1);
    lox->moveTo(centre + Vector2(DIRECTOR_LOX_OFFSET_X, DIRECTOR_LOX_OFFSET_Y));
    pim->lookOutward(true);
    lox->lookOutward(true);
    // The fade and the zoom delay start together and run side by side.
    fader->fadeFromColor(DIRECTOR_FADEOUT_DURATION);
    restart(stepTimer, DIRECTOR_ZOOM_DELAY_TIME);
    DECORATION_PARALLAX_ENABLED = false;
}

void FinalSequenceDirector::update(float dt)
{
    // The figures keep moving in every state for as long as they exist, not only during the party.
    for (FinalDude* dude : {pim.get(), lox.get()}) {
        if (dude != nullptr) {
            dude->update(dt);
        }
    }
    switch (state) {
    case kWaitingToBegin:
        startCountdown -= dt;
        if (startCountdown < 0.0f) {
            setState(kCovering);
            StateManager::getInstance().showPopup(fader.get());
            fader->fadeToColor(DIRECTOR_FADEIN_DURATION);
        }
        break;
    case kWaiting:
        // Two different pauses share this state; waitKind tells which step follows when the timer
        // ends.
        if (!stepTimer.isFinished()) {
            break;
        }
        if (waitKind == kWaitForZoom) {
            zoomStart = DIRECTOR_ZOOMED_IN_AMOUNT;
            zoomEnd = DIRECTOR_ZOOMED_OUT_AMOUNT;
            setState(kZoomingOut);
            restart(stepTimer, DIRECTOR_ZOOM_DURATION);
        } else if (waitKind == kWaitForParty) {
            startParty();
        }
        break;
    case kZoomingOut:
        if (Camera* view = camera()) {
            // The zoom eases in and out between its two ends: at half the time it is halfway. It
            // is set before the timer is tested, so the finishing frame moves the camera too.
            view->setZoom(easeInOutQuad(zoomStart, zoomEnd, stepTimer.getProgress()));
        }
        if (stepTimer.isFinished()) {
            setState(kWaiting);
            waitKind = kWaitForParty;
            // Needs no null test: this state is reached only after setUpParty has made both
            // figures, and only a reset drops them.
            for (FinalDude* dude : {pim.get(), lox.get()}) {
                dude->stopLookingAround();
                dude->lookOutward(false);
            }
            restart(stepTimer, DIRECTOR_ZOOM_FINISHED_DELAY_TIME);
            DECORATION_PARALLAX_ENABLED = true;
        }
        break;
    case kParty:
        partyStep();
        break;
    case kPanning:
        pan(dt);
        break;
    case kFinishing:
        if (stepTimer.isFinished()) {
            credits->leave();
            // Set before the fade starts, because onCleared resets the director only in this
            // state.
            setState(kBackToMenus);
            fader->fadeFromColor(DIRECTOR_FADEIN_DURATION);
            StateManager::getInstance().changeState(kMenuStateId);
        }
        break;
    // The remaining states have no work per frame: covering and revealing, for instance, end in
    // onCovered and onCleared.
    default:
        break;
    }
}

void FinalSequenceDirector::startParty()
{
    setState(kParty);
    themeIndex = 0;
    const std::vector<std::string>& themes = getThemes();
    Level* level = getLevelServices().getLevel();
    if (level != nullptr && !themes.empty()) {
        level->setTheme(themes.front());
    }
    // From here two timers run independently: this one brings the credits and then the cover, the
    // other turns the themes.
    restart(stepTimer, DIRECTOR_CREDIT_SCROLLING_DELAY);
    restart(themeTimer, DIRECTOR_PARTY_TIME_THEME_DURATION);
    // Only the network authority queues the dances, one packet for each matching object.
    if (getNetworkServices().isAuthority()) {
        ServerServices& server = getServerServices();
        for (const ServerObject* object : server.getObjects()) {
            const int32_t type = object->getObjectType();
            if (type == kLevelManType || type == kTotemType) {
                auto dance = std::make_unique<DancePacket>();
                dance->runtimeId = static_cast<uint32_t>(object->getRuntimeId());
                // The raw pointer is released into the queue, so this code no longer owns the
                // packet.
                server.queueMessage(dance.release());
            }
        }
    }
    pim->startDancing();
    lox->startDancing();
}

void FinalSequenceDirector::partyStep()
{
    // Without themes the palettes stay as the level has them.
    const std::vector<std::string>& themes = getThemes();
    if (!themes.empty()) {
        const int32_t count = static_cast<int32_t>(themes.size());
        // The last theme leads back to the first: of three themes, index 2 is followed by 0. A
        // single theme blends with itself.
        const int32_t next = positiveModulo(themeIndex + 1, count);
        const float blend = easeInOutQuad(0.0f, 1.0f, themeTimer.getProgress());
        if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
            palettes->freeze();
            palettes->setPalettes(themes[static_cast<size_t>(themeIndex)], themes[static_cast<size_t>(next)],
                                  blend);
        }
        // The next pair starts with the theme that the last one ended on, so the full blend of one
        // pair and the empty blend of the next look the same and the switch does not show.
        if (themeTimer.isFinished()) {
            restart(themeTimer, DIRECTOR_PARTY_TIME_THEME_DURATION);
            themeIndex = next;
        }
    }
    // The step timer serves twice, and creditsShown tells its two runs apart: first the delay
    // before the credits, then the time until the screen is covered.
    if (!creditsShown && stepTimer.isFinished()) {
        StateManager::getInstance().showPopup(credits.get());
        credits->offsetCredits(Vector2(0.0f, DIRECTOR_CREDIT_REPOSITION_Y));
        creditsShown = true;
        restart(stepTimer, DIRECTOR_REMINISCING_START_DELAY);
    } else if (creditsShown && !reminiscing && stepTimer.isFinished()) {
        // The state stays kParty until onCovered, so without this flag the cover would be started
        // again every frame.
        reminiscing = true;
        coverUnderCredits(DIRECTOR_FADEIN_DURATION);
    }
}

// The argument times only the credits' change of colour; the screen's own fade takes
// DIRECTOR_FADEIN_DURATION whatever is passed.
void FinalSequenceDirector::coverUnderCredits(float creditSeconds)
{
    // The fade starts first: an idle fader on top of the stack would be dropped as finished when the
    // credits are shown over it.
    fader->fadeToColor(DIRECTOR_FADEIN_DURATION);
    StateManager& states = StateManager::getInstance();
    states.showPopup(fader.get());
    states.showPopup(credits.get());
    credits->fadeToColor2(creditSeconds);
}

void FinalSequenceDirector::jumpToNextRegion()
{
    Camera* view = camera();
    const Vector2 position = view != nullptr ? view->getPosition() : Vector2();
    const float zoom = view != nullptr ? view->getZoom() : 0.0f;
    Rectanglei area;
    const Level* level = getLevelServices().getLevel();
    // The zoom is the width of the view, so the search starts at its right edge: a camera at 50
    // with a zoom of 20 asks from 60.
    if (level == nullptr || !level->findNextCameraArea(Vector2(position.x + zoom / 2.0f, position.y), area)) {
        // With no region left the screen stays covered while this timer runs; update then starts
        // the fade that uncovers the menus.
        setState(kFinishing);
        restart(stepTimer, DIRECTOR_REMINISCING_FINISH_DELAY);
        return;
    }
    // The view's left edge on the region's left edge.
    if (view != nullptr) {
        view->setPosition(Vector2(float(area.left) + zoom / 2.0f, area.getCenter().y));
    }
    fader->fadeFromColor(DIRECTOR_FADEOUT_DURATION);
    credits->fadeToColor1(DIRECTOR_FADEOUT_DURATION);
    setState(kPanning);
}

void FinalSequenceDirector::pan(float dt)
{
    Camera* view = camera();
    if (view == nullptr) {
        return;
    }
    const Level* level = getLevelServices().getLevel();
    const float zoom = view->getZoom();
    const Vector2 position = view->getPosition();
    const float x = position.x + DIRECTOR_CAMERA_PAN_SPEED * dt;
    // The view's right edge may not reach the level's: with a bound of 200 and a zoom of 20, the
    // camera is no longer moved once its next x would be 190 or more.
    const bool atRightBound = x >= float(level != nullptr ? level->getBoundsRight() : 0) - zoom / 2.0f;
    if (!atRightBound) {
        view->setPosition(Vector2(x, position.y));
    }
    // The camera goes on panning under a running fade, but no second one is started.
    if (fadeStarted) {
        return;
    }
    if (atRightBound) {
        // The view has reached the level's end: the screen is covered as for a region even when none
        // is ahead or the known one's fade point lies beyond the end, and the jump then goes on or
        // finishes, rather than holding the blocked players for ever.
        startRegionFade();
        return;
    }
    // Once the next region is known, only its trigger is tested; the search is not repeated until
    // a fade has begun.
    if (nextRegionKnown) {
        if (view->getPosition().x >= fadeTriggerX) {
            startRegionFade();
        }
        return;
    }
    Rectanglei area;
    const Vector2 probe(view->getPosition().x + zoom / 2.0f, view->getPosition().y);
    if (level != nullptr && level->findNextCameraArea(probe, area)) {
        // The trigger lies before the region's middle by the distance panned in that time: a
        // middle at 50, a speed of 2 and 3 seconds give 44.
        fadeTriggerX = area.getCenter().x - DIRECTOR_CAMERA_PAN_SPEED * DIRECTOR_FADEOUT_DURATION;
        nextRegionKnown = true;
    }
}

void FinalSequenceDirector::startRegionFade()
{
    coverUnderCredits(DIRECTOR_FADEOUT_DURATION);
    // Stays set until onCovered clears it, while forgetting the known region makes pan search
    // afresh after the jump.
    fadeStarted = true;
    nextRegionKnown = false;
}
