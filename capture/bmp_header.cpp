// Row sizes and the header of 24-bit BMP files.
#include "capture/bmp_header.h"
#include "capture/little_endian.h"

int64_t bmpRowBytes(int32_t width) { return width < 1 ? 0 : ((int64_t)width * 3 + 3) & ~(int64_t)3; }

int64_t bmpImageBytes(int32_t width, int32_t height)
{
    if (height < 1) return 0;
    // Below 2^33 bytes a row times below 2^31 rows fits 64 bits unsigned; only sizes far beyond
    // any picture pass the signed limit, and they saturate there.
    uint64_t bytes = (uint64_t)bmpRowBytes(width) * (uint64_t)height;
    return bytes > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)bytes;
}

void fillBmpHeader(uint8_t header[BMP_HEADER_BYTES], int32_t width, int32_t height)
{
    for (int32_t i = 0; i < BMP_HEADER_BYTES; ++i) header[i] = 0;
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, (uint32_t)((uint64_t)BMP_HEADER_BYTES + (uint64_t)bmpImageBytes(width, height)));
    put32(header + 10, BMP_HEADER_BYTES);
    put32(header + 14, 40);
    put32(header + 18, (uint32_t)width);
    put32(header + 22, (uint32_t)height);  // positive: rows bottom-up
    put16(header + 26, 1);
    put16(header + 28, 24);
    // Compression, image size, resolutions and colour counts stay 0.
}
