#pragma once

#include <string>

namespace Platform {

// The name SDL gives the key that the application's character code reads ("T" for 't' or 'T',
// "Return" for 13, "Up" for 30: the codes of the framework's character map); empty for a code no key
// gives. Any thread.
std::string getKeyName(int characterCode);

} // namespace Platform
