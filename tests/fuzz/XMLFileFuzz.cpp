#include "Foundation/Base64.h"
#include "Foundation/XMLFile.h"
#include "xml/XMLNesting.h"

#include "core/PBufferStream.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Element depth of the tree TinyXML built, without recursion.
int treeDepth(const TiXmlNode* root)
{
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> pending = {{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
            if (child->ToElement() != nullptr) {
                pending.emplace_back(child, depth + 1);
            }
        }
    }
    return deepest;
}

// Reads every element the way the game's readers do: its attributes, and each child by name through
// the typed getters, until the file fails.
void readElements(XMLFile& file)
{
    std::vector<TiXmlNode*> pending = file.getChildren();
    for (size_t visited = 0; !pending.empty() && visited < 4096 && !file.hasFailed(); ++visited) {
        TiXmlNode* node = pending.back();
        pending.pop_back();
        if (node->ToElement() == nullptr || file.gotoNode(node) == nullptr) {
            continue;
        }
        for (const auto& [name, value] : file.getAttributes()) {
            (void)file.getAttributeInt(name);
            (void)file.getAttributeBool(name);
        }
        for (TiXmlNode* child : file.getChildren()) {
            if (const TiXmlElement* element = child->ToElement()) {
                const std::string name = element->ValueStr();
                (void)file.getChildDecoded(name);
                (void)file.getChildVector2(name, Vector2());
                (void)file.getChildFloat(name, 0.0f);
                (void)file.getChildBool(name, false);
                (void)file.getChildText(name, "");
                pending.push_back(child);
            }
        }
    }
}

} // namespace

// One input as an XML document, its elements read through the cursor, and as Base64 text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        Ruviv::PBufferStream stream(data, size);
        XMLFile file(stream);
        (void)file.getSha1();
        readElements(file);
    }

    // The nesting walk must never report less than TinyXML builds, or the guard would let a document
    // through that is deeper than the parser's stack allows.
    // As XMLFile parses it: up to the first zero byte, then zeros.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    text.append(4, '\0');
    const int measured = Platform::measureXmlNesting(text.c_str(), XMLFile::kMaxNestingDepth);
    if (measured <= XMLFile::kMaxNestingDepth) {
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (treeDepth(&document) > measured) {
            std::abort();
        }
    }

    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream output;
    decodeBase64(input, output);
    if (output.str().size() > size) {
        std::abort();
    }
    return 0;
}
