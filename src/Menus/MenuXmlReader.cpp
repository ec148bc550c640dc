/*
 * Walks a menu layout depth first and reports its elements to a callback in document order. Each
 * element gets a copy of its parent's record on a stack, applies its own attributes to it, is
 * dispatched by its tag name, and then has its children read before the record is dropped. Layout
 * errors do not stop the walk: the latest message is kept and shown through the text fields. The
 * free functions at the top turn attribute strings into values and fall back to zeros or empty
 * lists on bad input.
 */
#include "Menus/MenuXmlReader.h"

#include "Menus/IMenuXmlReaderCallback.h"
#include "Menus/MenuXmlAttributes.h"

#include "Presentation/ContentManifest.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/XMLFile.h"

#include <tinyxml.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

namespace {

using Vectormath::Aos::Vector3;

// Splits at commas and drops empty parts but keeps blanks: "1,,2," gives "1" and "2". For the last
// part end is the string's size, so start moves one past it and the loop stops.
std::vector<std::string> splitNonEmpty(const std::string& value)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        if (end > start) {
            parts.push_back(value.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Reads the leading number and ignores what follows, so "12px" gives 12; text without a leading
// number gives 0.
float number(const std::string& value)
{
    return static_cast<float>(std::atof(value.c_str()));
}

// Parts that do not start (after blanks) with an integer in the 32-bit range are skipped.
std::vector<int32_t> integerList(const std::string& value)
{
    std::vector<int32_t> list;
    for (const std::string& part : splitNonEmpty(value)) {
        size_t first = part.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            continue;
        }
        const char* begin = part.data() + first;
        // std::from_chars does not accept a leading plus sign, so it is stepped over here.
        if (*begin == '+') {
            ++begin;
        }
        int32_t parsed = 0;
        const auto [end, error] = std::from_chars(begin, part.data() + part.size(), parsed);
        // Trailing characters are tolerated: "3x" adds 3, while "x3" and numbers too large for 32
        // bits add nothing.
        if (error == std::errc() && end != begin) {
            list.push_back(parsed);
        }
    }
    return list;
}

// Only exactly two non-empty parts give separate x and y. One part, or three and more, pass just
// the first number on, and since empty parts are dropped ",5" counts as the single value 5.
Vector2 position(const std::string& value)
{
    const std::vector<std::string> parts = splitNonEmpty(value);
    if (parts.empty()) {
        return Vector2();
    }
    if (parts.size() == 2) {
        return Vector2(number(parts[0]), number(parts[1]));
    }
    return Vector2(number(parts[0]));
}

// Unlike position, this cuts at the first comma and keeps an empty side as 0: ",2" gives 0 and 2.
// Without a comma the one number goes to the single-value constructor.
Vector2 scale(const std::string& value)
{
    const size_t comma = value.find(',');
    if (comma == std::string::npos) {
        return Vector2(number(value));
    }
    return Vector2(number(value.substr(0, comma)), number(value.substr(comma + 1)));
}

// RRGGBB; a pair that is missing or not hexadecimal reads as far as its digits go (none gives 0).
Vector3 colour(const std::string& value)
{
    float channels[3] = {0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 3; ++i) {
        if (2 * i < value.size()) {
            // Cut to two characters, as strtol would otherwise read on into the next channel.
            // "FF8000" gives 1, 128/255 (about 0.5) and 0.
            const std::string pair = value.substr(2 * i, 2);
            channels[i] = static_cast<float>(std::strtol(pair.c_str(), nullptr, 16)) / 255.0f;
        }
    }
    return Vector3(channels[0], channels[1], channels[2]);
}

// Remembers, while an element's children are read, which closing callback is due afterwards;
// Skipped and Plain need none.
enum class Dispatched { Skipped, Plain, Toggle, Slider, Other };

// One read: the open document, the stack of inherited records and the error text.
class LayoutRead
{
public:
    LayoutRead(XMLFile& file, IMenuXmlReaderCallback& callback) : file(file), callback(callback)
    {
        // This record stands for the parent of the outermost elements, so advanceCursor finds an
        // entry below the top for them too.
        stack.push_back(MenuXmlAttributes::documentDefaults());
    }

    void readChildrenOf(TiXmlNode* node)
    {
        // The file has a single current node, which reading an earlier subtree has moved, so it is
        // set again before the children are asked for.
        file.gotoNode(node);
        for (TiXmlNode* child : file.getChildren()) {
            readElement(child);
        }
    }

private:
    void readElement(TiXmlNode* node)
    {
        // Declarations, comments and text content carry no layout: reading their attributes would
        // fail the whole document, so they are passed over.
        if (node->ToElement() == nullptr) {
            return;
        }
        // The copy includes the parent's position as already moved down by earlier siblings.
        stack.push_back(stack.back());
        file.gotoNode(node);
        for (const auto& [name, value] : file.getAttributes()) {
            applyAttribute(name, value);
        }
        // Dispatching comes before the children, so a container is announced before its contents.
        // Children of a skipped element are still read: they inherit its "os" and are skipped too,
        // unless they name "windows" or an empty value themselves.
        const Dispatched dispatched = dispatchElement(std::string(node->Value()));
        readChildrenOf(node);
        if (dispatched == Dispatched::Toggle) {
            callback.onToggleEnd();
        } else if (dispatched == Dispatched::Slider) {
            callback.onSliderEnd();
        } else if (dispatched == Dispatched::Other) {
            // The record passed here may differ from the one at the start, because buttons, texts
            // and credits among the children have moved its position down.
            callback.onOtherElementEnd(std::string(node->Value()), stack.back());
        }
        // Cursor moves made by the children end with this record and do not reach the parent.
        stack.pop_back();
    }

    void applyAttribute(const std::string& name, const std::string& value)
    {
        MenuXmlAttributes& top = stack.back();
        using Setter = void (*)(MenuXmlAttributes&, const std::string&);
        // Built once on first use. The lambdas capture nothing, so they convert to plain function
        // pointers, and the keys view string literals that live as long as the program.
        static const std::map<std::string_view, Setter> setters = {
            {"os", [](MenuXmlAttributes& a, const std::string& v) { a.os = v; }},
            {"font", [](MenuXmlAttributes& a, const std::string& v) { a.font = v; }},
            {"text2", [](MenuXmlAttributes& a, const std::string& v) { a.text2 = v; }},
            {"tag", [](MenuXmlAttributes& a, const std::string& v) { a.tag = v; }},
            {"name", [](MenuXmlAttributes& a, const std::string& v) { a.name = v; }},
            {"position", [](MenuXmlAttributes& a, const std::string& v) { a.position = position(v); }},
            {"scale", [](MenuXmlAttributes& a, const std::string& v) { a.scale = scale(v); }},
            {"itemheight", [](MenuXmlAttributes& a, const std::string& v) { a.itemheight = number(v); }},
            {"spacing", [](MenuXmlAttributes& a, const std::string& v) { a.spacing = number(v); }},
            {"leading", [](MenuXmlAttributes& a, const std::string& v) { a.leading = number(v); }},
            {"width", [](MenuXmlAttributes& a, const std::string& v) { a.width = number(v); }},
            {"height", [](MenuXmlAttributes& a, const std::string& v) { a.height = number(v); }},
            {"minValue", [](MenuXmlAttributes& a, const std::string& v) { a.minValue = number(v); }},
            {"maxValue", [](MenuXmlAttributes& a, const std::string& v) { a.maxValue = number(v); }},
            {"zDepth", [](MenuXmlAttributes& a, const std::string& v) { a.zDepth = number(v); }},
            {"color", [](MenuXmlAttributes& a, const std::string& v) { a.color = colour(v); }},
            {"color2nd", [](MenuXmlAttributes& a, const std::string& v) { a.color2nd = colour(v); }},
            {"highlight", [](MenuXmlAttributes& a, const std::string& v) { a.highlight = colour(v); }},
            {"activetracks",
             [](MenuXmlAttributes& a, const std::string& v) { a.activetracks = integerList(v); }},
            {"color1", [](MenuXmlAttributes& a, const std::string& v) { a.color1 = integerList(v); }},
            {"color2", [](MenuXmlAttributes& a, const std::string& v) { a.color2 = integerList(v); }},
        };
        // The alignments and the text are handled outside the table because they need the error
        // string, which the setters cannot reach.
        if (name == "halign") {
            applyAlignment(top.halign, value, {"left", "center", "right"}, "unknown horizontalAlignment: ");
        } else if (name == "valign") {
            applyAlignment(top.valign, value, {"top", "center", "bottom"}, "unknown verticalAlignment: ");
        } else if (name == "text") {
            // Once a layout error has been seen it shows in place of the texts that follow it.
            top.text = error.empty() ? value : error;
        } else if (const auto found = setters.find(name); found != setters.end()) {
            found->second(top, value);
        } else {
            error = "Error: unknown parameter: " + name;
            // Set directly as well, since the element may have no text attribute after this one.
            top.text = error;
        }
    }

    // The position of a word in the list is the enum value, so the lists must keep the order of
    // HorizontalAlignment and VerticalAlignment: "right" is third and gives 2. An unknown word, or
    // one in different case, leaves the inherited value in place and records an error.
    void applyAlignment(int32_t& field, const std::string& value,
                        std::initializer_list<std::string_view> words, const char* errorPrefix)
    {
        int32_t index = 0;
        for (std::string_view word : words) {
            if (value == word) {
                field = index;
                return;
            }
            ++index;
        }
        error = errorPrefix + value;
    }

    Dispatched dispatchElement(const std::string& value)
    {
        // Callbacks get a reference into the stack, which changes as the walk goes on; whatever
        // they need later they must copy.
        const MenuXmlAttributes& top = stack.back();
        // An element without "os" is meant for every platform.
        if (!top.os.empty() && top.os != "windows") {
            return Dispatched::Skipped;
        }
        if (value == "button") {
            callback.onButton(top);
            advanceCursor();
        } else if (value == "text") {
            callback.onText(top);
            advanceCursor();
        } else if (value == "credit") {
            callback.onCredit(top);
            advanceCursor();
        } else if (value == "model") {
            callback.onModel(top);
        } else if (value == "music") {
            callback.onMusic(top);
        } else if (value == "sprite") {
            callback.onSprite(top);
        } else if (value == "toggle") {
            callback.onToggle(top);
            callback.onToggleBegin();
            return Dispatched::Toggle;
        } else if (value == "slider") {
            callback.onSlider(top);
            callback.onSliderBegin();
            return Dispatched::Slider;
        } else if (value == "theme") {
            callback.onTheme(top);
        } else {
            callback.onOtherElement(value, top);
            return Dispatched::Other;
        }
        return Dispatched::Plain;
    }

    // The following siblings start one line lower: the parent's record moves down by the element's
    // item height and leading.
    void advanceCursor()
    {
        const MenuXmlAttributes& element = stack.back();
        // With the parent at y 0.1, an item height of 0.2 and a leading of 0.05, the next sibling
        // starts at 0.35. The element's own record stays put, so its children still start from its
        // position.
        stack[stack.size() - 2].position.y += element.itemheight + element.leading;
    }

    XMLFile& file;
    IMenuXmlReaderCallback& callback;
    // Holds the defaults at the bottom and one record for each element currently open.
    std::vector<MenuXmlAttributes> stack;
    std::string error;
};

} // namespace

void MenuXmlReader::read(std::string menuName, IMenuXmlReaderCallback* callback)
{
    // The name becomes part of a content path: one that could leave the menus folder reads as a
    // missing document.
    if (callback == nullptr || !isSafeContentName(menuName) || menuName.find('/') != std::string::npos) {
        if (callback != nullptr) {
            Log::write("menus: no layout for the menu name \"" + menuName + "\"");
        }
        return;
    }
    const std::string path = getMenuPath(menuName);
    XMLFile file(path);
    if (file.hasFailed()) {
        return;
    }
    // A layout the game does not ship is missing, not changed: only layouts that open are checked.
    (void)CheatDetector::getInstance().checkFile(path);
    // The walker keeps references to the file and the callback, so both must outlive it.
    LayoutRead layout(file, *callback);
    layout.readChildrenOf(file.gotoRoot());
}
