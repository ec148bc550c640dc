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

// The frames whose own work allocated: a frame's work runs inside watches (any number of them a
// frame; what runs between frames, a script's commands say, is not watched), and closeHeapFrame ends
// the frame, counting it when a block was allocated inside one of its watches. Main thread only.
class HeapFrameWatch
{
public:
    HeapFrameWatch();
    ~HeapFrameWatch();
    HeapFrameWatch(const HeapFrameWatch&) = delete;
    HeapFrameWatch& operator=(const HeapFrameWatch&) = delete;

private:
    uint64_t start;
};
void closeHeapFrame();
uint64_t getHeapAllocatingFrameCount();

// Bytes of the heap in use: the allocator's own account of the blocks handed out and not freed (the C
// library's, or the address sanitizer's in a program built with it).
size_t getHeapBytesInUse();

} // namespace Ruviv
