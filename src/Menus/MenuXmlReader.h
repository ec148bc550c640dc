#pragma once

#include <string>

class IMenuXmlReaderCallback;

// Reads the layout document of a menu ("content/menus/<name>.xml") and calls the callback for each of
// its elements. It builds nothing itself: it parses the attributes into an inherited record, moves
// the vertical layout cursor after buttons, texts and credits, skips elements meant for another
// platform ("os") and nodes that are not elements, and turns layout errors into the text of the
// offending element and of the texts after it. A missing or unreadable document makes no call. Main
// thread only; a callback must not start another read.
class MenuXmlReader
{
public:
    static void read(std::string menuName, IMenuXmlReaderCallback* callback);
};
