// The frame-rate line of "-fps".
#include "app/frame_rate.h"

// Counts frames over a stretch of at least 2 s and turns the result into a line of text; 120
// frames in 2.5 s give 48.0.
bool countFrame(FrameRateMeter* m, double now, float* framesPerSecond)
{
    // The first frame marks the start without being counted, so frames is the number of intervals
    // since then.
    if (!m->started) {
        m->started = true;
        m->since = now;
        m->frames = 0;
        return false;
    }
    ++m->frames;
    double span = now - m->since;
    if (span < 2.0) return false;
    *framesPerSecond = (float)(m->frames / span);
    m->since = now;
    m->frames = 0;
    return true;
}

void formatFrameRate(TextBuf* out, float framesPerSecond, const char* levelName, int32_t width, int32_t height)
{
    appendText(out, "Bildrate ");
    appendFixed(out, framesPerSecond, 1, 0);
    appendText(out, "/s, Stufe ");
    appendText(out, levelName);
    appendText(out, ", ");
    appendInt(out, width, 0);
    appendText(out, " x ");
    appendInt(out, height, 0);
    appendChar(out, '\n');
}
