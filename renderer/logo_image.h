// The Mirewing mark: 303 x 279 pixels kept in the program as run-length pairs and expanded into
// RGBA bytes for the logo texture. The pairs themselves are drawn by tools/logo_drawing.cpp.
#pragma once
#include <stdint.h>

enum {
    LOGO_WIDTH = 303,
    LOGO_HEIGHT = 279,
    LOGO_BYTES = LOGO_WIDTH * LOGO_HEIGHT * 4,  // RGBA, rows top to bottom
};

// Pairs (count, value): count pixels of white, or of the river blue (74, 143, 231) when bit 7 of
// the value is set, with alpha (value AND 127) * 255 / 127.
extern const uint8_t kLogoRuns[];
extern const int32_t kLogoRunPairs;

// Expands pairs into RGBA bytes, in order, until they run out or capacity bytes are written;
// returns the number of bytes written. A pixel that does not fit whole is left out.
int32_t expandLogoRuns(const uint8_t* pairs, int32_t pairCount, uint8_t* out, int32_t capacity);
