// Heap memory over the C library's allocator, zero-filled like the Windows heap flags ask.
#include "platform/memory.h"
#include <stdlib.h>
#include <string.h>

void* memAlloc(size_t bytes) { return calloc(1, bytes ? bytes : 1); }

void* memRealloc(void* block, size_t oldBytes, size_t newBytes)
{
    void* p = realloc(block, newBytes ? newBytes : 1);
    if (p && newBytes > oldBytes) memset((char*)p + oldBytes, 0, newBytes - oldBytes);
    return p;
}

void memFree(void* block) { free(block); }
