// Little-endian field writers for the headers of the files the program writes (BMP, WAV).
#pragma once
#include <stdint.h>

inline void put16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

inline void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}
