#include "MenuGLFixture.h"
#include "MenusGLEnvironment.h"
#include "RecordingLayoutCallback.h"

#include "Menus/MenuXmlReader.h"

#include "Foundation/Constants.h"
#include "Foundation/Localization.h"
#include "Foundation/StringUtils.h"
#include "Presentation/TextSprite.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Vectormath::Aos::Vector3;

// A box of a layout in menu units (half the window height, y downwards from the centre).
struct Box
{
    float left;
    float top;
    float right;
    float bottom;

    bool overlaps(const Box& other) const
    {
        // Boxes that only touch, within a hair, do not cover one another.
        constexpr float kHair = 0.004f;
        return left + kHair < other.right && other.left + kHair < right && top + kHair < other.bottom &&
               other.top + kHair < bottom;
    }
    bool contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// What the player reads or handles: a text (with the colours it takes) or a widget's bar.
struct Piece
{
    std::string what;
    Box box;
    bool text;
    std::vector<Vector3> colours;
    // Where the layout places it; texts of one place are the alternatives of one slot (a set-up
    // panel's "ready" or "press to change"), shown one at a time.
    Vector2 anchor;
};

// A sprite of the layout: its box and the colour of its texture's middle, tinted, with its opacity.
struct Backing
{
    Box box;
    float depth;
    Vector3 colour;
    float alpha;
};

double luminance(const Vector3& colour)
{
    const auto linear = [](float channel) {
        return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.getX()) + 0.7152 * linear(colour.getY()) + 0.0722 * linear(colour.getZ());
}

double contrast(const Vector3& a, const Vector3& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The box of a text of that height anchored at the point as its alignment says (kAlign 0 left or
// top, 1 centre, 2 right or bottom), measured with the layout's font.
Box textBox(const MenuXmlAttributes& record, const std::wstring& text, float x, float y, int32_t halign)
{
    TextSprite sprite(record.font, text, record.spacing, halign, record.valign);
    sprite.setHeight(record.itemheight);
    const Vector2 size = sprite.getScaledSize();
    const float left = halign == kAlignLeft ? x : halign == kAlignRight ? x - size.x : x - size.x / 2.0f;
    const float top = record.valign == kAlignTop ? y : record.valign == kAlignBottom ? y - size.y : y - size.y / 2.0f;
    return {left, top, left + size.x, top + size.y};
}

bool blank(const std::wstring& text)
{
    return text.find_first_not_of(L' ') == std::wstring::npos;
}

// The texts, widget bars and sprites of a shipped layout as its read gives them; widget texts sit
// relative to their widget.
void collect(const std::string& layout, std::vector<Piece>& pieces, std::vector<Backing>& backings)
{
    MenusTest::RecordingLayoutCallback read;
    MenuXmlReader::read(layout, &read);
    const MenuXmlAttributes* widget = nullptr;
    size_t record = 0;
    for (const std::string& call : read.calls) {
        if (call == "toggleEnd" || call == "sliderEnd") {
            widget = nullptr;
            continue;
        }
        if (call == "toggleBegin" || call == "sliderBegin") {
            continue;
        }
        const MenuXmlAttributes& a = read.records[record++];
        const std::string kind = call.substr(0, call.find(' '));
        if (kind == "toggle" || kind == "slider") {
            widget = &a;
            // A toggle's bar starts at its place, a slider's is centred on it.
            const float left = kind == "toggle" ? a.position.x : a.position.x - a.width / 2.0f;
            pieces.push_back({kind + " " + a.name,
                              {left, a.position.y - a.height / 2.0f, left + a.width, a.position.y + a.height / 2.0f},
                              false,
                              {},
                              a.position});
        } else if (kind == "text" || kind == "button") {
            const std::wstring text = localize(a.text);
            if (blank(text)) {
                continue;
            }
            // A widget's texts are centred on their place beside the widget.
            const float x = widget != nullptr ? widget->position.x + a.position.x : a.position.x;
            const float y = widget != nullptr ? widget->position.y + a.position.y : a.position.y;
            pieces.push_back({kind + " \"" + a.text + "\"",
                              textBox(a, text, x, y, widget != nullptr ? kAlignCenter : a.halign),
                              true,
                              // A selected button takes the highlight; a widget's option not chosen
                              // takes the second colour.
                              kind == "button"     ? std::vector<Vector3>{a.color, a.highlight}
                              : widget != nullptr ? std::vector<Vector3>{a.color, a.color2nd}
                                                  : std::vector<Vector3>{a.color},
                              Vector2(x, y)});
        } else if (kind == "credit") {
            pieces.push_back({"credit \"" + a.text + "\"",
                              textBox(a, fromUtf8(a.text) + L" :", a.position.x, a.position.y, kAlignRight),
                              true,
                              {a.color},
                              a.position});
            pieces.push_back({"credit \"" + a.text2 + "\"",
                              textBox(a, L" " + localize(a.text2), a.position.x, a.position.y, kAlignLeft),
                              true,
                              {a.color},
                              Vector2(a.position.x + 1e-3f, a.position.y)});
        } else if (kind == "sprite") {
            GLTest::RgbImage image;
            std::string error;
            const std::string path = MenusTest::getRootFolder() + "/content/textures/" + a.name + ".png";
            if (!GLTest::readPng(path, image, error) || image.width == 0) {
                continue;
            }
            // The picture's middle texel; opacity from the alpha channel is not in the RGB read, so a
            // texture the popups lay over the screen says it by its name.
            const size_t middle = (static_cast<size_t>(image.height / 2) * image.width + image.width / 2) * 3;
            const Vector3 texel(image.pixels[middle] / 255.0f, image.pixels[middle + 1] / 255.0f,
                                image.pixels[middle + 2] / 255.0f);
            constexpr float kUnitsPerTexel = 2.0f / 720.0f;
            const float width = image.width * a.scale.x * kUnitsPerTexel;
            const float height = image.height * a.scale.y * kUnitsPerTexel;
            backings.push_back({{a.position.x - width / 2.0f, a.position.y - height / 2.0f, a.position.x + width / 2.0f,
                                 a.position.y + height / 2.0f},
                                a.zDepth,
                                Vector3(mulPerElem(texel, a.color)),
                                a.name.find("dimmer") != std::string::npos ? 0.72f : 1.0f});
        }
    }
}

struct Screen
{
    const char* name;
    float aspect;
};

struct LayoutCase
{
    const char* layout;
    // What lies beneath a text that no sprite of the layout backs: the menus' white backdrop, or
    // nothing known (a popup over whatever the game shows), which no colour reads on.
    bool overTheMenuBackdrop;
    // Whether the menu characters walk in and stand beside the menu while it is shown (in the play
    // set-up they float in the bubbles instead).
    bool charactersStand;
};

// Where the idle menu characters stand, in menu units: each walks in from a corner until its middle
// is 1 unit from the centre, upright on the floor or hanging from the top, its reflection beside it,
// all of it within the character's box (the game's own sizes).
std::vector<Box> characterPlaces()
{
    const float scale = 2.0f / CAMERA_INITIAL_ZOOM;
    const float halfWidth = TUKPHYSICS_WIDTH * scale / 2.0f + 0.01f;
    const float height = std::max(TUKPHYSICS_PIM_HEIGHT, TUKPHYSICS_LOX_HEIGHT) * scale;
    constexpr float kCornerHeight = 0.6f;
    const float nearest = kCornerHeight - height - 0.02f;
    const float farthest = kCornerHeight + height + 0.02f;
    std::vector<Box> places;
    for (float side : {-1.0f, 1.0f}) {
        const float left = side - halfWidth;
        const float right = side + halfWidth;
        places.push_back({left, -farthest, right, -nearest});
        places.push_back({left, nearest, right, farthest});
    }
    return places;
}

// The layouts are read over the menus' layer, as the game reads them over its scene: the catalogue
// keeps each font with the texture its first use loaded, which later tests draw their texts with.
using LayoutReadabilityGL = MenusTest::MenuGL;

// Every shipped layout at the three window shapes the game is played in: no text or widget covers
// another, each stays inside the window, and every text reaches a contrast of 4.5 : 1 against what is
// beneath it: the top sprite of its layout under its middle, or the menus' white backdrop.
TEST_F(LayoutReadabilityGL, EveryShippedLayoutIsReadableAtEveryWindowShape)
{
    const Screen screens[] = {{"1280x720", 1280.0f / 720.0f}, {"1920x1080", 1920.0f / 1080.0f}, {"800x600", 800.0f / 600.0f}};
    const LayoutCase layouts[] = {{"mainmenu", true, true},         {"settingsmenu", true, true},
                                  {"creditsmenu", true, true},      {"leaderboardsmenu", true, true},
                                  {"playmenu", true, true},         {"fancyplaymenu", true, false},
                                  {"dialog", false, false},         {"fancypausemenu", false, false}};
    const Vector3 white(1.0f, 1.0f, 1.0f);
    const std::filesystem::path shipped = std::filesystem::path(PIMLOX_STAGED_ROOT) / "content/menus";
    for (const LayoutCase& c : layouts) {
        SCOPED_TRACE(c.layout);
        // Under a name of its own, so a test layout of the same name does not stand in for it.
        const std::string name = std::string("shipped_") + c.layout;
        std::filesystem::copy_file(shipped / (std::string(c.layout) + ".xml"),
                                   std::filesystem::path(MenusTest::getRootFolder()) / "content/menus" / (name + ".xml"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<Piece> pieces;
        std::vector<Backing> backings;
        collect(name, pieces, backings);
        ASSERT_FALSE(pieces.empty());
        std::ostringstream faults;
        for (size_t i = 0; i < pieces.size(); ++i) {
            for (size_t j = i + 1; j < pieces.size(); ++j) {
                const bool alternatives = pieces[i].text && pieces[j].text &&
                                          pieces[i].anchor.x == pieces[j].anchor.x &&
                                          pieces[i].anchor.y == pieces[j].anchor.y;
                if (!alternatives && pieces[i].box.overlaps(pieces[j].box)) {
                    faults << pieces[i].what << " overlaps " << pieces[j].what << "\n";
                }
            }
        }
        // No text lies where a menu character comes to stand; the credit lines slide up and down
        // the window, so none may reach the characters' columns at any height.
        for (const Piece& piece : pieces) {
            if (!c.charactersStand || !piece.text) {
                continue;
            }
            const bool slides = piece.what.rfind("credit ", 0) == 0;
            for (const Box& place : characterPlaces()) {
                const Box reach = slides ? Box{place.left, -1.0f, place.right, 1.0f} : place;
                if (piece.box.overlaps(reach)) {
                    faults << piece.what << " lies where a menu character stands\n";
                    break;
                }
            }
        }
        for (const Screen& screen : screens) {
            for (const Piece& piece : pieces) {
                const Box& b = piece.box;
                if (b.left < -screen.aspect || b.right > screen.aspect || b.top < -1.0f || b.bottom > 1.0f) {
                    faults << piece.what << " leaves the " << screen.name << " window\n";
                }
            }
        }
        for (const Piece& piece : pieces) {
            if (!piece.text) {
                continue;
            }
            const float x = (piece.box.left + piece.box.right) / 2.0f;
            const float y = (piece.box.top + piece.box.bottom) / 2.0f;
            // The sprites under the text's middle, from the lowest up, blended over the backdrop.
            std::vector<const Backing*> under;
            for (const Backing& backing : backings) {
                if (backing.box.contains(x, y)) {
                    under.push_back(&backing);
                }
            }
            std::stable_sort(under.begin(), under.end(),
                             [](const Backing* a, const Backing* b) { return a->depth < b->depth; });
            bool known = c.overTheMenuBackdrop;
            Vector3 beneath = white;
            for (const Backing* backing : under) {
                known = known || backing->alpha >= 1.0f;
                beneath = Vector3(backing->colour * backing->alpha + beneath * (1.0f - backing->alpha));
            }
            if (!known) {
                faults << piece.what << " has nothing of its own beneath it\n";
            } else {
                for (const Vector3& colour : piece.colours) {
                    if (contrast(colour, beneath) < 4.5) {
                        faults << piece.what << " reaches " << contrast(colour, beneath) << " : 1 only\n";
                    }
                }
            }
        }
        EXPECT_EQ(faults.str(), "");
    }
}

// The same check in every language the game ships a table for, each in a run of this program of its
// own, as a language's texts are only shown by a process that loaded its table first.
TEST_F(LayoutReadabilityGL, EveryShippedLayoutIsReadableInEveryShippedLanguage)
{
    const char* shown = std::getenv("PIMLOX_MENU_TEST_LANGUAGE");
    if (shown != nullptr && shown[0] != '\0') {
        GTEST_SKIP() << "a run in one language";
    }
    for (const char* language : {"de", "fr", "pl", "tu", "ru"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(PIMLOX_STAGED_ROOT) / "localization" /
                                            (std::string(language) + "Localization.txt")));
        TestSupport::ScopedEnvironment inLanguage("PIMLOX_MENU_TEST_LANGUAGE", language);
        const TestSupport::ChildOutcome run = TestSupport::runProgram(
            {std::filesystem::read_symlink("/proc/self/exe").string(),
             "--gtest_filter=LayoutReadabilityGL.EveryShippedLayoutIsReadableAtEveryWindowShape"});
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    }
}

} // namespace
