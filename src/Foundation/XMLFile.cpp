/*
 * Loads an XML document from a file or a stream and reads it through a cursor, current, and a
 * lasting error flag, failed. Both constructors fill buffer and hand it to parse, which builds the
 * TinyXML tree and sets the cursor on the document. The goto methods move the cursor; the getters
 * read the children or attributes of the node it stands on. A required item that is missing sets
 * failed, and no method here clears it, so every later read gives an empty value, zero, false or
 * the caller's default.
 */
#include "Foundation/XMLFile.h"

#include "Foundation/Base64.h"
#include "Foundation/FileContent.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/StringUtils.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PStream.h"

#include "xml/TinyXmlText.h"
#include "xml/XMLNesting.h"

#include <tinyxml.h>

#include <cstring>
#include <limits>
#include <sstream>

XMLFile::XMLFile(const std::string& path) : document(std::make_unique<TiXmlDocument>())
{
    // A failed read drops whatever buffer holds, so parse sees no data and marks the document as
    // failed.
    if (!readFileContent(path, getRootDirectory(), buffer, kMaxDocumentBytes)) {
        buffer.clear();
    }
    parse(path);
}

XMLFile::XMLFile(Ruviv::PStream& stream) : document(std::make_unique<TiXmlDocument>())
{
    size_t count = 0;
    // The block belongs to the caller, so it is released once its bytes are copied. A null result
    // leaves buffer empty and ends like a failed file read.
    if (uint8_t* bytes = static_cast<uint8_t*>(stream.readAll(&count, true))) {
        buffer.assign(bytes, bytes + count);
        Ruviv::PMemory::freeAligned(bytes);
    }
    parse("stream");
}

XMLFile::~XMLFile() = default;

void XMLFile::parse(const std::string& name)
{
    // Out of memory or beyond the 32-bit size reads as the empty file.
    if (buffer.empty() || buffer.size() > std::numeric_limits<uint32_t>::max()) {
        // One zero byte keeps size at 1 or more, so that size - 1 in getSha1 cannot wrap around.
        buffer.assign(1, 0);
    }
    size = static_cast<uint32_t>(buffer.size());
    // A single byte means no content. current is not set on this path, which is why the other
    // methods test failed before they use it.
    if (size == 1) {
        failed = true;
        return;
    }
    // The document ends at its first zero byte, and TinyXML's steps past a cut-off character land on
    // the padding behind it.
    const std::string text =
        Platform::makeTinyXmlText(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
    // Measured on the raw text before parsing, because TinyXML descends into nested elements by
    // recursion and very deep input could exhaust the stack. A depth equal to the limit still
    // passes.
    if (Platform::measureXmlNesting(text.c_str(), kMaxNestingDepth) > kMaxNestingDepth) {
        Ruviv::printf("%s: XML elements nested deeper than %d levels; the document is not read\n",
                      name.c_str(), kMaxNestingDepth);
        failed = true;
        return;
    }
    // Our documents are UTF-8, whatever a declaration says; what the parser built before an error is
    // read as it stands.
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // failed stays clear here, so callers can read the partial tree; items lost after the damage
    // show up as missing ones.
    if (document->Error()) {
        Ruviv::printf("%s: damaged XML at line %d, column %d (%s); what comes before is read\n", name.c_str(),
                      document->ErrorRow(), document->ErrorCol(), document->ErrorDesc());
    }
    gotoRoot();
}

TiXmlNode* XMLFile::gotoRoot()
{
    if (failed) {
        return nullptr;
    }
    current = document.get();
    return current;
}

TiXmlNode* XMLFile::gotoChild(const std::string& name)
{
    if (failed) {
        return nullptr;
    }
    // On a miss current becomes null and failed is set in the same step, so the null cursor is
    // never followed. Not even gotoRoot recovers from it.
    current = current->FirstChildElement(name.c_str());
    failed = current == nullptr;
    return current;
}

// Lets a caller step into the nodes that getChildElements or getChildren returned, one after
// another. A null node counts as a failure.
TiXmlNode* XMLFile::gotoNode(TiXmlNode* node)
{
    if (failed) {
        return nullptr;
    }
    current = node;
    failed = current == nullptr;
    return current;
}

std::vector<TiXmlNode*> XMLFile::getChildElements(const std::string& name) const
{
    std::vector<TiXmlNode*> elements;
    if (failed) {
        return elements;
    }
    // Direct children only. Finding none gives an empty list and, unlike gotoChild, does not set
    // failed.
    for (TiXmlElement* e = current->FirstChildElement(name.c_str()); e != nullptr;
         e = e->NextSiblingElement(name.c_str())) {
        elements.push_back(e);
    }
    return elements;
}

std::vector<TiXmlNode*> XMLFile::getChildren() const
{
    std::vector<TiXmlNode*> children;
    if (failed) {
        return children;
    }
    // Takes every kind of node, so comments and text stand in the list beside elements.
    for (TiXmlNode* n = current->FirstChild(); n != nullptr; n = n->NextSibling()) {
        children.push_back(n);
    }
    return children;
}

bool XMLFile::hasChild(const std::string& name) const
{
    return !failed && current->FirstChildElement(name.c_str()) != nullptr;
}

std::string XMLFile::getChildText(const std::string& name)
{
    if (failed) {
        return {};
    }
    const TiXmlElement* child = current->FirstChildElement(name.c_str());
    if (child == nullptr) {
        failed = true;
        return {};
    }
    const TiXmlNode* first = child->FirstChild();
    // An element without content, such as <a/>, is a valid empty text and not a failure.
    if (first == nullptr) {
        return {};
    }
    // Only the first child counts: <a>x<b/></a> gives "x", while <a><b/></a> fails.
    if (first->ToText() == nullptr) {
        failed = true;
        return {};
    }
    return first->ValueStr();
}

float XMLFile::getChildFloat(const std::string& name)
{
    const std::string text = getChildText(name);
    // failed is tested after the read because getChildText may just have set it; the same order
    // holds in the other typed getters.
    return failed ? 0.0f : stringToFloat(text);
}

int XMLFile::getChildInt(const std::string& name)
{
    const std::string text = getChildText(name);
    return failed ? 0 : stringToInt(text);
}

bool XMLFile::getChildBool(const std::string& name)
{
    const std::string text = getChildText(name);
    // "True" and "TRUE" count as well. Any other text, "1" included, is false without being a
    // failure.
    return !failed && toLowerCase(text) == "true";
}

Vector2 XMLFile::getChildVector2(const std::string& name)
{
    const std::vector<std::string> parts = splitString(getChildText(name), " ", true);
    if (failed) {
        return Vector2();
    }
    // "3 4" gives (3, 4); a single number or three of them set failed.
    if (parts.size() != 2) {
        failed = true;
        return Vector2();
    }
    return Vector2(stringToFloat(parts[0]), stringToFloat(parts[1]));
}

std::string XMLFile::getChildText(const std::string& name, const std::string& defaultValue)
{
    // The default stands in for an absent child only. A child that is there but holds an element
    // instead of text still sets failed. After an earlier failure hasChild is false, so the
    // default comes back then too. The overloads below work the same way.
    return hasChild(name) ? getChildText(name) : defaultValue;
}

float XMLFile::getChildFloat(const std::string& name, float defaultValue)
{
    return hasChild(name) ? getChildFloat(name) : defaultValue;
}

int XMLFile::getChildInt(const std::string& name, int defaultValue)
{
    return hasChild(name) ? getChildInt(name) : defaultValue;
}

bool XMLFile::getChildBool(const std::string& name, bool defaultValue)
{
    return hasChild(name) ? getChildBool(name) : defaultValue;
}

Vector2 XMLFile::getChildVector2(const std::string& name, const Vector2& defaultValue)
{
    return hasChild(name) ? getChildVector2(name) : defaultValue;
}

std::string XMLFile::getChildDecoded(const std::string& name)
{
    if (failed) {
        return {};
    }
    const TiXmlElement* child = current->FirstChildElement(name.c_str());
    if (child == nullptr) {
        failed = true;
        return {};
    }
    const TiXmlNode* first = child->FirstChild();
    if (first == nullptr) {
        return {};
    }
    std::istringstream input(first->ValueStr());
    std::ostringstream output;
    decodeBase64(input, output);
    // The string carries its own length, so zero bytes among the decoded data are kept.
    return output.str();
}

// Gate for the attribute methods. The document node is not an element, so asking for attributes
// straight after gotoRoot sets failed; a caller first has to enter an element with gotoChild or
// gotoNode.
const TiXmlNode* XMLFile::currentElement()
{
    if (failed) {
        return nullptr;
    }
    if (current->ToElement() == nullptr) {
        failed = true;
        return nullptr;
    }
    return current;
}

bool XMLFile::hasAttribute(const std::string& name)
{
    const TiXmlNode* node = currentElement();
    // An absent attribute is a plain false here, whereas getAttribute treats it as a failure.
    return node != nullptr && node->ToElement()->Attribute(name.c_str()) != nullptr;
}

std::string XMLFile::getAttribute(const std::string& name)
{
    const TiXmlNode* node = currentElement();
    if (node == nullptr) {
        return {};
    }
    const char* value = node->ToElement()->Attribute(name.c_str());
    // Null means the attribute is absent; one written as a="" passes and returns an empty string.
    if (value == nullptr) {
        failed = true;
        return {};
    }
    return value;
}

int XMLFile::getAttributeInt(const std::string& name)
{
    const std::string value = getAttribute(name);
    return failed ? 0 : stringToInt(value);
}

bool XMLFile::getAttributeBool(const std::string& name)
{
    const std::string value = getAttribute(name);
    return !failed && toLowerCase(value) == "true";
}

std::map<std::string, std::string> XMLFile::getAttributes()
{
    std::map<std::string, std::string> attributes;
    const TiXmlNode* node = currentElement();
    if (node == nullptr) {
        return attributes;
    }
    for (const TiXmlAttribute* a = node->ToElement()->FirstAttribute(); a != nullptr; a = a->Next()) {
        // The map sorts by name, so the order in the document is lost.
        attributes.emplace(a->NameTStr(), a->ValueStr());
    }
    return attributes;
}

Sha1::Digest XMLFile::getSha1() const
{
    Sha1::Digest digest{};
    // Hashes the bytes as loaded, not the parsed tree, and leaves out the last byte of buffer. For
    // an empty document that is the digest of no data.
    Sha1::digest(buffer.data(), size - 1, digest);
    return digest;
}
