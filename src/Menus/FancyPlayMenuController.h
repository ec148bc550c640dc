#pragma once

#include "Menus/MenuXmlAttributes.h"

#include "Application/DialogCallback.h"
#include "Application/PlayerInputState.h"

#include "Foundation/Vector2.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class InputDevice;
class TTFText;
struct PlayerProfile;

// One player's part of the local play set-up: the player's own device, the player's profiles as a
// column of TrueType lines drawn only inside the player bubbles, up and down through the list, accept
// to confirm (after a question for another person's console save data) and the swap button reported
// to the menu. Giving a device confirms the selected profile at once; taking it away unconfirms and
// shows the whole list. Made in the top scene of the menu layer, which must outlive it. Main thread
// only.
class FancyPlayMenuController final : public DialogCallback
{
public:
    // The lines hang under the root of the current layer of the client's top scene.
    FancyPlayMenuController(std::shared_ptr<InputDevice> device, std::vector<PlayerProfile*> profiles,
                            const MenuXmlAttributes& nameAttributes);
    ~FancyPlayMenuController() override;
    FancyPlayMenuController(const FancyPlayMenuController&) = delete;
    FancyPlayMenuController& operator=(const FancyPlayMenuController&) = delete;

    // One frame: follows the device's connection, then reads its record against the last one.
    void update(float dt);
    // A device confirms the player; null unconfirms.
    void setDevice(std::shared_ptr<InputDevice> newDevice);
    void skipNextInput() { skipInput = true; }
    void setPlayerSlot(int32_t slot) { playerSlot = slot; }
    int32_t getPlayerSlot() const { return playerSlot; }
    // Null for an empty list.
    PlayerProfile* getSelectedProfile() const;
    bool isActive() const { return active; }
    bool isConfirmed() const { return confirmed; }
    bool wasSwapPressed() const { return swapPressed; }
    // "profile_select": confirms the profile that was selected when the question was asked.
    void onYes(const std::string& id) override;

    const std::shared_ptr<InputDevice>& getDevice() const { return device; }
    int32_t getSelectedIndex() const { return selected; }
    const std::vector<std::unique_ptr<TTFText>>& getLines() const { return lines; }
    // True while the line's node hangs in the scene.
    bool isLineShown(size_t index) const;

private:
    void addProfileLine(PlayerProfile* profile);
    void readInput();
    void moveSelection(int32_t step);
    void layoutLines();
    void confirm();
    void unconfirm();
    void activate();
    void deactivate();
    void checkDevice();
    void showLine(size_t index);
    void hideLine(size_t index);

    std::shared_ptr<InputDevice> device;
    // The device's records of this frame and the frame before: each poll takes the place of the
    // older one, so neither is copied.
    std::array<PlayerInputState, 2> inputs{};
    size_t currentInput = 0;
    bool active = false;
    MenuXmlAttributes nameAttributes;
    Vector2 listPosition;
    int32_t playerSlot = 4;
    std::vector<PlayerProfile*> profiles;
    int32_t selected = 0;
    Ruviv::PNode* parentNode = nullptr;
    std::vector<std::unique_ptr<TTFText>> lines;
    float lineStep = 0.0f;
    bool swapPressed = false;
    bool confirmed = false;
    bool skipInput = true;
    bool hasRun = false;
    // The selection the open question about foreign save data is about; -1 without one.
    int32_t askedSelection = -1;
};
