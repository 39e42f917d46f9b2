// The two 32-bit hash finalisers that every keyed hash of the world, the route and the features
// ends with. Both are exact integer arithmetic, so they give the same bits everywhere, and the
// shader prelude has the same two.
#pragma once
#include <stdint.h>

// The published lowbias32 finaliser: the last step of the cell hash, and of the ruins' own hashes.
inline uint32_t lowbias32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// The finaliser of the waterfall and route hashes (shifts 15, 12, 15).
inline uint32_t mixBits32(uint32_t x)
{
    x ^= x >> 15;
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    x *= 0x297a2d39u;
    x ^= x >> 15;
    return x;
}
