// The headers of the WAV and BMP files: read back field by field as a player or viewer would,
// they must describe exactly the samples and rows that follow, for every length and size.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>
#include "app/modes/output_target.h"
#include "capture/bmp_header.h"
#include "capture/wav_header.h"
#include "fuzz_check.h"

static uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint32_t read16(const uint8_t* p) { return p[0] | p[1] << 8; }

static void checkWav(int64_t frames)
{
    uint8_t h[WAV_HEADER_BYTES];
    memset(h, 0xAB, sizeof h);
    floatWavHeader(h, frames);
    const int64_t kept = frames < 0 ? 0 : frames > WAV_MAX_FRAMES ? WAV_MAX_FRAMES : frames;
    FUZZ_CHECK(memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WAVEfmt ", 8) == 0 && memcmp(h + 36, "data", 4) == 0);
    FUZZ_CHECK(read32(h + 16) == 16 && read16(h + 20) == 3 && read16(h + 22) == 2);
    FUZZ_CHECK(read32(h + 24) == 44100 && read32(h + 28) == 44100 * 8 && read16(h + 32) == 8 && read16(h + 34) == 32);
    FUZZ_CHECK(read32(h + 40) == (uint64_t)kept * 8);
    // The RIFF size counts everything after its own field, and must not wrap past 4 GiB.
    FUZZ_CHECK((uint64_t)read32(h + 4) == 36 + (uint64_t)kept * 8);
}

static void checkBmp(int32_t width, int32_t height)
{
    uint8_t h[BMP_HEADER_BYTES];
    memset(h, 0xAB, sizeof h);
    fillBmpHeader(h, width, height);
    FUZZ_CHECK(h[0] == 'B' && h[1] == 'M' && read32(h + 10) == BMP_HEADER_BYTES && read32(h + 14) == 40);
    FUZZ_CHECK(read16(h + 26) == 1 && read16(h + 28) == 24 && read32(h + 30) == 0);
    FUZZ_CHECK((int32_t)read32(h + 18) == width && (int32_t)read32(h + 22) == height);
    FUZZ_CHECK(read32(h + 6) == 0);
    for (int32_t i = 34; i < BMP_HEADER_BYTES; ++i) FUZZ_CHECK(h[i] == 0);
    // Every size a still shot may have gives a file size that counts each padded row exactly.
    char storage[200];
    TextBuf message = textBuf(storage, sizeof storage);
    if (outputSizeAllowed(width, height, &message)) {
        const uint64_t row = ((uint64_t)width * 3 + 3) / 4 * 4;
        FUZZ_CHECK((uint64_t)bmpRowBytes(width) == row && row % 4 == 0 && row >= (uint64_t)width * 3);
        FUZZ_CHECK((uint64_t)read32(h + 2) == BMP_HEADER_BYTES + row * (uint64_t)height);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    checkWav(in.ConsumeIntegral<int64_t>());
    checkWav(in.ConsumeIntegralInRange<int64_t>(WAV_MAX_FRAMES - 1000, WAV_MAX_FRAMES + 1000));
    checkBmp(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>());
    checkBmp(in.ConsumeIntegralInRange<int32_t>(1, OUTPUT_SIDE_MAX), in.ConsumeIntegralInRange<int32_t>(1, OUTPUT_SIDE_MAX));
    return 0;
}
