#pragma once

#include "Application/DialogCallback.h"

#include "Foundation/Singleton.h"

#include <string>

// Event mode, for unattended play at a public event: asked for when pause and select are held
// together, then on until the program ends, restarting the first level as a fresh local game
// whenever no control was touched for more than 20 seconds. Main thread only.
class EventModeHelper : public Singleton<EventModeHelper>, public DialogCallback
{
public:
    // Idle seconds after which a game restarts.
    static constexpr float kIdleRestartSeconds = 20.0f;

    EventModeHelper() = default;

    // Once per frame (dt in seconds), on the menus' merged input record.
    void update(float dt);
    bool isEventModeOn() const { return eventModeOn; }
    bool isQuestionPending() const { return questionPending; }
    float getIdleTime() const { return idleTime; }
    // Reloads every player's progress, starts the first normal level as a local game and gives each
    // slot a new pad and keyboard.
    void restartEvent();

    // The answer to the question: yes restarts at once and turns event mode on; no, cancel and back
    // leave it as it was.
    void onYes(const std::string& id) override;
    void onNo(const std::string& id) override;
    void onCancel(const std::string& id) override;
    void onBack(const std::string& id) override;

private:
    bool questionPending = false;
    float idleTime = 0.0f;
    bool eventModeOn = false;
};
