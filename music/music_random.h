// The music's random streams: 32-bit xorshift generators with the shifts 13, 17, 5.
// Three of them (voice, composer, ambience) are seeded from the world seed; everything the music
// decides draws from one of them, so a seed always gives the same soundtrack.
#pragma once
#include <stdint.h>

struct RandomStream {
    uint32_t x;
};

// A start value of 0 would stay 0 for ever; it becomes 1.
inline RandomStream randomStream(uint32_t start) { return RandomStream{start ? start : 1u}; }

// A draw in [0, 1) with 24 bits of resolution.
inline float nextRandom(RandomStream* s)
{
    uint32_t x = s->x;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s->x = x;
    return (float)(x >> 8) * (1.0f / 16777216.0f);
}

// The three stream seeds (32-bit arithmetic).
inline uint32_t voiceStreamSeed(uint32_t seed) { return (seed * 0x9e3779b1u) ^ 0x2545f491u; }
inline uint32_t composerStreamSeed(uint32_t seed) { return seed * 747796405u + 2891336453u; }
inline uint32_t ambienceStreamSeed(uint32_t seed) { return seed * 1103515245u + 12345u; }
