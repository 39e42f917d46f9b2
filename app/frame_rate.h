// The frame rate as a screensaver host's "-fps" asks for it: counted over about two seconds of
// wall-clock time and printed as one line to standard output.
#pragma once
#include <stdint.h>
#include "base/text_builder.h"

struct FrameRateMeter {
    bool started;
    double since;    // seconds, start of the current count
    int32_t frames;
};

// Counts one presented frame at `now` (seconds). Once at least 2 s have passed since the count
// began it returns true with the frames per second of that stretch and begins a new count.
bool countFrame(FrameRateMeter* meter, double now, float* framesPerSecond);
// "Bildrate 12.3/s, Stufe Minimal, 1920 x 1080"
void formatFrameRate(TextBuf* out, float framesPerSecond, const char* levelName, int32_t width, int32_t height);
