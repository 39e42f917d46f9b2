// Heap memory over the C library's allocator, zero-filled like the Windows heap flags ask.
#include "platform/memory.h"
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

static int64_t gBytesInUse;  // atomic: the audio thread allocates at start and stop

static void count(void* block, int64_t sign)
{
    if (block) __atomic_add_fetch(&gBytesInUse, sign * (int64_t)malloc_usable_size(block), __ATOMIC_RELAXED);
}

void* memAlloc(size_t bytes)
{
    void* p = calloc(1, bytes ? bytes : 1);
    count(p, 1);
    return p;
}

void* memRealloc(void* block, size_t oldBytes, size_t newBytes)
{
    int64_t before = block ? (int64_t)malloc_usable_size(block) : 0;
    void* p = realloc(block, newBytes ? newBytes : 1);
    if (!p) return p;
    __atomic_add_fetch(&gBytesInUse, (int64_t)malloc_usable_size(p) - before, __ATOMIC_RELAXED);
    if (newBytes > oldBytes) memset((char*)p + oldBytes, 0, newBytes - oldBytes);
    return p;
}

void memFree(void* block)
{
    count(block, -1);
    free(block);
}

int64_t memBytesInUse() { return __atomic_load_n(&gBytesInUse, __ATOMIC_RELAXED); }
