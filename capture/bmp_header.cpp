// Row sizes and the header of 24-bit BMP files.
#include "capture/bmp_header.h"
#include "capture/little_endian.h"

int64_t bmpRowBytes(int32_t width) { return ((int64_t)width * 3 + 3) & ~(int64_t)3; }

int64_t bmpImageBytes(int32_t width, int32_t height) { return bmpRowBytes(width) * (int64_t)height; }

void fillBmpHeader(uint8_t header[BMP_HEADER_BYTES], int32_t width, int32_t height)
{
    for (int32_t i = 0; i < BMP_HEADER_BYTES; ++i) header[i] = 0;
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, (uint32_t)(BMP_HEADER_BYTES + bmpImageBytes(width, height)));
    put32(header + 10, BMP_HEADER_BYTES);
    put32(header + 14, 40);
    put32(header + 18, (uint32_t)width);
    put32(header + 22, (uint32_t)height);  // positive: rows bottom-up
    put16(header + 26, 1);
    put16(header + 28, 24);
    // Compression, image size, resolutions and colour counts stay 0.
}
