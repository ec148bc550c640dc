#pragma once

#include "Menus/Menu.h"

#include "math/Vectormath.h"

#include <memory>
#include <vector>

class Sprite;

// The credits of the end sequence: the lines of the layout "creditsmenu" rising up the screen by
// themselves at 0.1 menu units a second, with a colour fade between the director's two credit colours.
// Each line rolls on a band of the popups' dark dimmer, so its light texts read over the party's pale
// palettes as over the black of the fader. With credits only, the layout's buttons and static texts are
// not made. Main thread only.
class FinalCreditsMenu final : public Menu
{
public:
    explicit FinalCreditsMenu(bool creditsOnly);
    ~FinalCreditsMenu() override;

    void onButton(const MenuXmlAttributes& attributes) override;
    void onText(const MenuXmlAttributes& attributes) override;
    void onCredit(const MenuXmlAttributes& attributes) override;
    void update(float dt) override;
    // The roll.
    void onUpdate(float dt) override;

    // Every line's start position moves by offset; the texts follow at the next show.
    virtual void offsetCredits(const Vector2& offset);
    // A fade from DIRECTOR_CREDIT_COLOR_1 to DIRECTOR_CREDIT_COLOR_2 over seconds, or back; one of 0
    // seconds or less takes its end colour in its first update.
    void fadeToColor2(float seconds);
    void fadeToColor1(float seconds);
    void updateColorFade(float dt);

    const std::vector<CreditLine*>& getLines() const { return lines; }
    // The band behind each line, in the order of the lines.
    const std::vector<std::unique_ptr<Sprite>>& getBands() const { return bands; }
    bool isFading() const { return fading; }

private:
    void startFade(const std::string& from, const std::string& to, float seconds);
    // Sets every band round its line's role and name where they stand now.
    void placeBands();

    std::vector<CreditLine*> lines;
    std::vector<std::unique_ptr<Sprite>> bands;
    float fadeDuration = 0.0f;
    Vectormath::Aos::Vector3 fadeEndColor{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 fadeStartColor{0.0f, 0.0f, 0.0f};
    float fadeElapsed = 0.0f;
    bool fading = false;
    bool creditsOnly = false;
};
