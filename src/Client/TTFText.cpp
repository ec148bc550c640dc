/*
 * Builds one line of engine text and forwards later changes of text, colour, position, size and
 * alignment to it. The constructor does the work under a single hold of the layer's database: it
 * creates a node under the scene root, creates the text object, attaches it, then applies the
 * starting values through the same setters callers use later. A failed step leaves textObject
 * null, and the setters test for that, so a partly built object can still be used. The destructor
 * takes the same database again through the stored databaseId.
 */
#include "Client/TTFText.h"

#include "Client/Client.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/GameContext.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"
#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"

#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "framework/PText.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PRootNode.h"

#include <algorithm>

namespace {

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The text's height is the scale times this.
constexpr float kSizeFactor = 1.1f;

float aspectRatio()
{
    const GameContext* context = getGameContext();
    // Without a game context the ratio is 1, so the division in setPosition leaves x as it is.
    return context != nullptr ? context->getAspectRatio() : 1.0f;
}

float alignmentValue(int32_t code)
{
    switch (code) {
    case 1:
        return 0.5f;
    case 2:
        return 1.0f;
    default:
        return 0.0f;
    }
}

uint8_t channel(float value)
{
    // The product is truncated before it is clamped: 0.5 gives 127.5 and so 127, 1.2 gives 306 and
    // so 255, and a negative value gives 0.
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(value * 255.0f), 0, 255));
}

// The object's name: the text's ASCII characters, each other code point as '?'.
std::string narrowName(const std::wstring& text)
{
    std::string name;
    for (wchar_t c : text) {
        // The test c > 0 also replaces a null character, which would otherwise end the name early
        // where it is passed on as a C string.
        name += c > 0 && c < 0x80 ? static_cast<char>(c) : '?';
    }
    return name;
}

} // namespace

TTFText::TTFText(const std::string& fontName, const std::wstring& text, const Vector2& position, float scale,
                 const Vector3& colour)
{
    font = ContentManager::getInstance().getFont(getFontFilePath(fontName));
    Scene* scene = Client::getInstance().getTopScene();
    // Leaving here keeps both pointers null, so the destructor takes no hold and the setters do
    // nothing.
    if (font == nullptr || scene == nullptr) {
        Log::write("TTFText: no font \"" + fontName + "\" or no scene; the text is not shown");
        return;
    }
    // The same layer argument, -1, selects the database here and the root node below, so the new
    // node is created in the database of the layer it is hung under.
    databaseId = scene->getDatabaseHandle(-1);
    Ruviv::PDatabase* database = lockDatabase(databaseId, kDatabaseExclusive);
    if (database != nullptr) {
        Ruviv::PUniqueName nodeName(database, "%s", "/text_root");
        if (nodeName.c_str() != nullptr &&
            database->createObject(nodeName.c_str(), textNode) == Ruviv::PE_RESULT_NO_ERROR) {
            (void)scene->getRootNode(-1)->addChild(textNode);
            // The text goes in as an argument of "%s", not as the format, so a percent sign typed
            // in it is copied literally.
            Ruviv::PUniqueName textName(database, "%s", narrowName(text).c_str());
            if (textName.c_str() == nullptr ||
                database->createObject(textName.c_str(), textObject) != Ruviv::PE_RESULT_NO_ERROR) {
                textObject = nullptr;
            } else if (textNode->addRenderInstance(textObject) != Ruviv::PE_RESULT_NO_ERROR) {
                // An object that could not be attached is deleted at once, still under the hold.
                // The node stays in the scene and textNode keeps it, so the destructor removes it
                // later.
                delete textObject;
                textObject = nullptr;
            }
        } else {
            // A null node tells the destructor that there is nothing to delete; textObject is
            // still null as well.
            textNode = nullptr;
        }
    }
    // This runs before the database is released, so the setters below change the new object while
    // it is held.
    if (textObject != nullptr) {
        // The text goes in before the font: setting the font renders the text held, so this way the
        // text is rendered once instead of a blank first.
        setText(text);
        (void)textObject->setFont(font);
        setColor(colour);
        setPosition(position);
        textObject->setRelativeZ(false, -1.0f);
        textObject->setScale(true);
        // The same centring that setAlignment(1, 1) gives.
        textObject->setCenter(0.5f, 0.5f);
        setScale(scale);
    } else {
        Log::write("TTFText: the text object cannot be made");
    }
    unlockDatabase(databaseId);
}

TTFText::~TTFText()
{
    // The node goes with the text, wherever its owner hung it, so texts made again and again (a
    // menu's, at every show) leave no empty nodes in the scene.
    if (textObject != nullptr || textNode != nullptr) {
        (void)lockDatabase(databaseId, kDatabaseExclusive);
        // The text goes before the node it hangs on, both under one hold. Either may be null after
        // a partly failed construction, and deleting null does nothing.
        delete textObject;
        delete textNode;
        unlockDatabase(databaseId);
    }
}

Ruviv::PNode* TTFText::getTextNode() const
{
    return textNode;
}

Ruviv::PShaderGroupPass* TTFText::getFirstPass() const
{
    // Each link of the chain may be missing, so every step passes null on instead of calling
    // through it.
    Ruviv::PShaderInstance* instance = textObject != nullptr ? textObject->getOwnShaderInstance() : nullptr;
    Ruviv::PShaderGroup* group = instance != nullptr ? instance->getShaderGroup() : nullptr;
    return group != nullptr ? group->getPass(0) : nullptr;
}

void TTFText::setText(const std::wstring& text)
{
    if (textObject != nullptr) {
        (void)textObject->setText(toUtf8(text).c_str());
    }
}

std::wstring TTFText::getText() const
{
    // This reads back what the engine holds, so a text longer than the engine keeps comes back
    // shortened.
    return textObject != nullptr ? fromUtf8(textObject->getText()) : std::wstring();
}

void TTFText::setColor(const Vector3& colour)
{
    setColor(Vector4(colour, 1.0f));
}

void TTFText::setColor(const Vector4& colour)
{
    // A component beyond 0..1 stays at the nearest end instead of wrapping around the byte.
    if (textObject != nullptr) {
        textObject->setColours(15, channel(colour.getX()), channel(colour.getY()), channel(colour.getZ()),
                               channel(colour.getW()));
    }
}

void TTFText::setPosition(const Vector2& position)
{
    if (textObject != nullptr) {
        // Converts game coordinates to the engine's: x is divided by the aspect ratio so the
        // screen's edges land at -1 and 1, and y changes sign because the game counts it
        // downwards. With an aspect of 1.6, (0.8, -1) becomes (0.5, 1).
        textObject->setRelativeXY(false, position.x / aspectRatio(), -position.y);
    }
}

void TTFText::setScale(float scale)
{
    if (textObject != nullptr) {
        textObject->setLineHeight(scale * kSizeFactor);
    }
}

void TTFText::setAlignment(int32_t horizontal, int32_t vertical)
{
    if (textObject != nullptr) {
        textObject->setCenter(alignmentValue(horizontal), alignmentValue(vertical));
    }
}
