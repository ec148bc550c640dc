/*
 * Formats each call that carries attributes as one line and stores its record; bare begin and end
 * calls add no record.
 */
#include "RecordingLayoutCallback.h"

#include <cstdio>

namespace MenusTest {

void RecordingLayoutCallback::record(const std::string& name, const MenuXmlAttributes& a)
{
    char at[64];
    std::snprintf(at, sizeof(at), " @%.2f,%.2f", static_cast<double>(a.position.x),
                  static_cast<double>(a.position.y));
    calls.push_back(name + " " + a.text + at);
    records.push_back(a);
}

} // namespace MenusTest
