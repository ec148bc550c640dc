#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// The program's count of the heap blocks its allocation functions hand out. A program that replaces
// the global allocation functions calls setHeapCounted once and countHeapAllocation for every block;
// in any other program the count stays 0 and isHeapCounted is false. Any thread.
void setHeapCounted();
bool isHeapCounted();
void countHeapAllocation();
uint64_t getHeapAllocationCount();

// Bytes of the heap in use: the allocator's own account of the blocks handed out and not freed (the C
// library's, or the address sanitizer's in a program built with it).
size_t getHeapBytesInUse();

} // namespace Ruviv
