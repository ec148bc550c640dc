#pragma once

#include <cstdint>

namespace TestSupport {

// The number of scalar and array operator new calls, nothrow ones included, since the program
// started. A program counts only when it links the allocation counter, whose replaced global
// operator new and delete sit beside this function; any thread may read it.
uint64_t allocationCount();

} // namespace TestSupport
