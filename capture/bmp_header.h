// The 24-bit BMP format of still shots: a 54-byte header and bottom-up blue-green-red rows, each
// padded to a multiple of 4 bytes (the layout OpenGL's default pack alignment reads back).
#pragma once
#include <stdint.h>

enum { BMP_HEADER_BYTES = 54 };

// Bytes of one row: 3 per pixel, padded to a multiple of 4; 0 for a width below 1.
int64_t bmpRowBytes(int32_t width);
// Bytes of all rows of an image; 0 for a size below 1 x 1, the largest 64-bit value for sizes
// whose byte count does not fit one.
int64_t bmpImageBytes(int32_t width, int32_t height);
// The header of a 24-bit BMP of this size with bottom-up rows padded to 4 bytes.
void fillBmpHeader(uint8_t header[BMP_HEADER_BYTES], int32_t width, int32_t height);
