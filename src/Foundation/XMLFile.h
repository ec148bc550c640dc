#pragma once

#include "Foundation/Sha1.h"
#include "Foundation/Vector2.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlNode;

namespace Ruviv {
class PStream;
}

// A cursor over a parsed XML document (menu layouts, animation descriptions, settings, Tiled maps).
// The reader moves a current node down the tree by element name and pulls typed values out of child
// elements and attributes. One sticky failure flag replaces error reports: the first missing element
// or attribute or wrong node kind sets it, and from then on navigation gives null, lists and maps are
// empty, strings empty, numbers 0, bools false and vectors (0, 0), so a record is read in straight-line
// code and the flag tested once. "The child named N" is always the first child element of the current
// node whose name equals N exactly. Nothing is printed, except one line for a document refused for
// its nesting. One thread at a time.
class XMLFile
{
public:
    // Documents nested deeper than this are refused (failed, not parsed): the parser recurses once per
    // level, and the game's documents are a few levels deep.
    static constexpr int kMaxNestingDepth = 256;
    // A document file longer than this is refused (failed, after a line naming it): at least 16 times
    // the largest document the game ships (a chunk map of 21 KB), so a hostile one costs little.
    static constexpr size_t kMaxDocumentBytes = size_t{1} << 20;

    // Reads the file at path, relative to the game's root directory, through the engine's file
    // stream. A missing or empty file fails the document.
    explicit XMLFile(const std::string& path);
    // Reads the rest of an open stream as the document (the stream is not closed).
    explicit XMLFile(Ruviv::PStream& stream);
    virtual ~XMLFile();
    XMLFile(const XMLFile&) = delete;
    XMLFile& operator=(const XMLFile&) = delete;

    bool hasFailed() const { return failed; }

    // Navigation; each returns the new current node, or null (and changes nothing) once failed. The
    // returned nodes belong to the document.
    // Makes the document node current.
    TiXmlNode* gotoRoot();
    // Makes the child named name current; none fails the document.
    TiXmlNode* gotoChild(const std::string& name);
    // Makes node current (a node of this document, say one of getChildElements); null fails.
    TiXmlNode* gotoNode(TiXmlNode* node);

    // The child elements named name / every child node, in document order. Empty once failed; never
    // fail.
    std::vector<TiXmlNode*> getChildElements(const std::string& name) const;
    std::vector<TiXmlNode*> getChildren() const;
    // True when the current node has a child named name; false once failed; never fails.
    bool hasChild(const std::string& name) const;

    // The text of the child named name: empty for an empty element; a missing child, or one whose
    // first node is not text, fails.
    std::string getChildText(const std::string& name);
    // atof, atoi, "true" in any letter case, and exactly two numbers separated by spaces (any other
    // count fails) of getChildText; the neutral value when the document has failed.
    float getChildFloat(const std::string& name);
    int getChildInt(const std::string& name);
    bool getChildBool(const std::string& name);
    Vector2 getChildVector2(const std::string& name);
    // The same, except that a missing child gives the default without failing.
    std::string getChildText(const std::string& name, const std::string& defaultValue);
    float getChildFloat(const std::string& name, float defaultValue);
    int getChildInt(const std::string& name, int defaultValue);
    bool getChildBool(const std::string& name, bool defaultValue);
    Vector2 getChildVector2(const std::string& name, const Vector2& defaultValue);
    // The bytes that the child's first node's value decodes to from Base64 (decodeBase64); empty for
    // an empty element; a missing child fails.
    std::string getChildDecoded(const std::string& name);

    // Attributes of the current node, which must be an element (any other node fails). A missing
    // attribute fails getAttribute and the forms built on it; hasAttribute never fails for one.
    bool hasAttribute(const std::string& name);
    std::string getAttribute(const std::string& name);
    int getAttributeInt(const std::string& name);
    bool getAttributeBool(const std::string& name);
    // Every attribute by name.
    std::map<std::string, std::string> getAttributes();

    // SHA-1 of the file's bytes, whatever the failure flag says (the chunk loader compares it with the
    // digest in a chunk's compiled companion file).
    Sha1::Digest getSha1() const;

private:
    // Parses the buffer unless it is empty or nested too deeply; name goes into the diagnostic.
    void parse(const std::string& name);
    // The current node as an element; null (failing the document) when it is something else.
    const TiXmlNode* currentElement();

    bool failed = false;
    std::unique_ptr<TiXmlDocument> document;
    TiXmlNode* current = nullptr;
    // The file's bytes, one zero byte, and padding zeros that TinyXML may step onto after a multi-byte
    // character cut off by the end of the file.
    std::vector<uint8_t> buffer;
    // Byte count of the file plus its zero byte.
    uint32_t size = 0;
};
