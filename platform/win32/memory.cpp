// Process heap memory; the heap zero-fills every new byte.
#include "platform/memory.h"
#include "platform/win32/win32_common.h"

void* memAlloc(size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1); }

void* memRealloc(void* block, size_t, size_t newBytes)
{
    if (!block) return memAlloc(newBytes);
    return HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, block, newBytes ? newBytes : 1);
}

void memFree(void* block)
{
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
