// Expanding the logo's run-length pairs.
#include "renderer/logo_image.h"

// Unpacks (count, value) byte pairs into four-byte pixels, stopping before one that would not fit.
// A count of 0 adds nothing; value 0xC0 gives blue with alpha 64 * 255 / 127 = 128.
int32_t expandLogoRuns(const uint8_t* pairs, int32_t pairCount, uint8_t* out, int32_t capacity)
{
    int32_t at = 0;
    for (int32_t i = 0; i < pairCount; ++i) {
        uint8_t value = pairs[2 * i + 1];
        bool blue = (value & 0x80) != 0;
        uint8_t alpha = (uint8_t)((value & 127) * 255 / 127);
        for (int32_t n = pairs[2 * i]; n > 0; --n) {
            if (capacity - at < 4) return at;
            out[at++] = blue ? 74 : 255;
            out[at++] = blue ? 143 : 255;
            out[at++] = blue ? 231 : 255;
            out[at++] = alpha;
        }
    }
    return at;
}
