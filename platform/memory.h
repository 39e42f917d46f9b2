// Process heap memory. Every block is zero-filled; a request of 0 bytes still gets a block.
// World, flight and music never call these per frame or per sample.
#pragma once
#include <stddef.h>
#include <stdint.h>

void* memAlloc(size_t bytes);
// Grows or shrinks a block; bytes beyond the old size are zero. Null on failure (the old block stays).
void* memRealloc(void* block, size_t oldBytes, size_t newBytes);
void memFree(void* block);
// Bytes of the blocks of these calls that are still in use (as the heap rounds them): the
// program's own heap, apart from what drivers and libraries allocate. For the long-run health line.
int64_t memBytesInUse();
