#pragma once

#include "Foundation/Singleton.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class ConsolePanel;
class Scene;
class TextSprite;

// The developer overlay that lists the current group of debug values: the group's name, then one
// "name: value" line per entry, over a translucent black panel at the left edge of the screen, in a
// scene of its own ("ConsoleDB") that the application draws after every other. Refreshed five times
// a second while open; it reads no input and changes no value. It exists only while the constants
// enable it (DEBUGGING_ENABLE_CONSOLE on, DEBUGGING_DISABLE_ALL_DEBUG_STUFF off); otherwise every
// operation but isOpen does nothing. Main thread only.
class Console : public Singleton<Console>
{
public:
    // Seconds between refreshes, and the height of a text line in scene units.
    static constexpr float kRefreshPeriod = 0.2f;
    static constexpr float kLineHeight = 0.05f;

    // Closed; takes the font from MENU_DEFAULTS_FONT; when enabled builds the scene, the panel and the
    // text.
    void init() override;
    // When enabled: open, the root node under the console scene's root.
    void show();
    // When enabled: closed, the root node out of the scene.
    void hide();
    bool isOpen() const { return open; }
    // When enabled: refresh.
    void update(float frameTime);
    // While open, at most once per frame and once every kRefreshPeriod seconds: the current group's
    // text, the panel sized to it.
    void refresh(float frameTime);
    // Deletes the text, the panel, the root node and the scene.
    virtual void release();
    // The database of the console's scene; 0 before init built it.
    uint32_t getDatabaseId() const { return databaseId; }
    // The text shown (for checks).
    std::wstring getText() const;

    Console();
    ~Console() override;

private:
    static bool isEnabled();

    std::unique_ptr<TextSprite> text;
    std::unique_ptr<ConsolePanel> background;
    bool open = false;
    std::unique_ptr<Scene> scene;
    Ruviv::PNode* root = nullptr;
    uint32_t databaseId = 0;
    std::string fontName;
    float refreshClock = 0.0f;
};
