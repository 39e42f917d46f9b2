// An hour of music in each flight state, half of it by day and half by night, with the
// surroundings drifting as in a flight: every sample finite and never denormal, the level within
// stated bounds and never silent for long. Slow (minutes): a test program of its own.
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "music/composer.h"
#include "music/synth.h"

namespace {

struct Part {
    int32_t state;
    bool night;
};

// Typical height above ground of each state (m).
const float kHeight[5] = {25.0f, 90.0f, 240.0f, 110.0f, 90.0f};

// Bounds, in amplitude of the limited output (full scale 1):
constexpr float PEAK_MAX = 0.99f;        // the limiter's ceiling: nothing can clip after the output gain
constexpr float PEAK_MIN = 0.3f;         // each half hour has loud moments
constexpr double RMS_MIN = 0.05;         // overall level: -26 dBFS ...
constexpr double RMS_MAX = 0.25;         // ... to -12 dBFS (measured: -20 to -17)
constexpr double WINDOW_RMS_MIN = 0.02;  // no 10-s stretch quieter than -34 dBFS

class MusicLongRender : public ::testing::TestWithParam<Part> {};

}  // namespace

TEST_P(MusicLongRender, HalfAnHourStaysFiniteAndWithinLevelBounds)
{
    const Part part = GetParam();
    const int32_t block = 1024;
    const int64_t window = 430 * block;  // about 10 s
    // MUSIC_MINUTES shortens the run for a quick look; the test itself renders half an hour.
    const char* minutes = getenv("MUSIC_MINUTES");
    const int64_t frames = (int64_t)((minutes ? atof(minutes) : 30.0) * 60.0 * 44100.0) / window * window;
    static float out[2 * 1024];

    // Day sweeps 06:00 -> 20:00, night 20:30 -> 05:00.
    float hourStart = part.night ? 20.5f : 6.0f, hourSpan = part.night ? 8.5f : 14.0f;
    setParameters(hourStart, 0.5f, 0.5f, kHeight[part.state]);
    setEconomyMode(false);
    setupMusic(1000 + (uint32_t)part.state, part.state);

    double sum = 0.0, windowSum = 0.0, quietest = 1e9, loudestWindow = 0.0;
    float peak = 0.0f;
    int64_t bad = 0, denormal = 0;
    for (int64_t done = 0; done < frames; done += block) {
        float f = (float)done / (float)frames;
        float hour = fmodf(hourStart + hourSpan * f, 24.0f);
        // The surroundings drift as in a flight: river near and far, in and out of the jungle.
        float closeness = 0.5f + 0.5f * sinf(6.2831853f * f * 7.0f);
        float jungle = 0.5f + 0.5f * sinf(6.2831853f * f * 3.0f + 1.0f);
        float height = kHeight[part.state] * (1.0f + 0.4f * sinf(6.2831853f * f * 11.0f));
        setParameters(hour, closeness, jungle, height);
        renderBlock(out, block);
        for (int i = 0; i < 2 * block; ++i) {
            float x = out[i];
            if (!isfinite(x)) ++bad;
            if (x != 0.0f && fabsf(x) < FLT_MIN) ++denormal;
            peak = fmaxf(peak, fabsf(x));
            sum += (double)x * x;
            windowSum += (double)x * x;
        }
        if ((done + block) % window == 0) {  // whole blocks per window
            double rms = sqrt(windowSum / (2.0 * (double)window));
            quietest = fmin(quietest, rms);
            loudestWindow = fmax(loudestWindow, rms);
            windowSum = 0.0;
        }
    }
    double rms = sqrt(sum / (2.0 * frames));
    printf("state %s %s: peak %.3f, rms %.4f (%.1f dBFS), 10-s windows %.4f..%.4f\n", musicStateName(part.state),
           part.night ? "night" : "day", peak, rms, 20.0 * log10(rms), quietest, loudestWindow);

    EXPECT_EQ(bad, 0) << "not-a-number or infinite samples";
    EXPECT_EQ(denormal, 0) << "denormal samples";
    EXPECT_LE(peak, PEAK_MAX);
    EXPECT_GE(peak, PEAK_MIN);
    EXPECT_GE(rms, RMS_MIN);
    EXPECT_LE(rms, RMS_MAX);
    EXPECT_GE(quietest, WINDOW_RMS_MIN) << "a silent stretch";
}

INSTANTIATE_TEST_SUITE_P(EveryState, MusicLongRender,
                         ::testing::Values(Part{0, false}, Part{0, true}, Part{1, false}, Part{1, true}, Part{2, false},
                                           Part{2, true}, Part{3, false}, Part{3, true}, Part{4, false}, Part{4, true}),
                         [](const ::testing::TestParamInfo<Part>& info) {
                             return std::string(musicStateName(info.param.state)) + (info.param.night ? "Night" : "Day");
                         });
