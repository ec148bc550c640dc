#pragma once

namespace Platform {

// The deepest element nesting that TinyXML's parser reaches on a document, found without parsing it.
// TinyXML parses and frees nested elements recursively, so a document nested deeply enough exhausts
// the stack (a loading thread's first); every reader of outside XML measures a document first and
// refuses it when it is nested deeper than its limit.
//
// text is the document followed by a zero byte. The walk follows TinyXML's own reading in UTF-8 mode:
// where it sees markup, comments, CDATA sections, declarations and end tags, that it takes multi-byte
// characters and numeric character references of text and quoted attribute values whole (they can
// hide a '<' or a quote), and where its parse stops. Elements that TinyXML builds before an error
// count, so the result is never below the depth of the tree it builds. Iterative, so any depth is
// measured; stops early once the depth exceeds limit (and then returns a value above limit). Any
// thread.
int measureXmlNesting(const char* text, int limit);

} // namespace Platform
