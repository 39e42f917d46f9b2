// Process heap memory; the heap zero-fills every new byte.
#include "platform/memory.h"
#include "platform/win32/win32_common.h"

// Keeps a running total of heap bytes by asking HeapSize at each allocation, resize and release,
// so no caller has to supply a size for it.
static int64_t gBytesInUse;  // atomic: the audio thread allocates at start and stop

static void count(void* block, int64_t sign)
{
    if (block) __atomic_add_fetch(&gBytesInUse, sign * (int64_t)HeapSize(GetProcessHeap(), 0, block), __ATOMIC_RELAXED);
}

void* memAlloc(size_t bytes)
{
    void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1);
    count(p, 1);
    return p;
}

void* memRealloc(void* block, size_t, size_t newBytes)
{
    if (!block) return memAlloc(newBytes);
    // Taken first because HeapReAlloc may free the old block. Growing from 100 to 160 bytes adds
    // 60; on failure block and total stay unchanged.
    int64_t before = (int64_t)HeapSize(GetProcessHeap(), 0, block);
    void* p = HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, block, newBytes ? newBytes : 1);
    if (p) __atomic_add_fetch(&gBytesInUse, (int64_t)HeapSize(GetProcessHeap(), 0, p) - before, __ATOMIC_RELAXED);
    return p;
}

void memFree(void* block)
{
    // Counted before the release, since HeapSize needs a live block.
    count(block, -1);
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

int64_t memBytesInUse() { return __atomic_load_n(&gBytesInUse, __ATOMIC_RELAXED); }
