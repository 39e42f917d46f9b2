// The effect chain: master (soft clip, DC removal, limiter), chorus, reverb and echo.
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include "music/synth.h"

namespace {

bool isDenormal(float x) { return x != 0.0f && fabsf(x) < FLT_MIN; }

// The effect records are large; one of each is enough for these tests.
Master gTestMaster;
Chorus gTestChorus;
Reverb gTestReverb;
Echo gTestEcho;

}  // namespace

TEST(MusicMaster, LimiterHoldsSquareWavesInsideItsCeiling)
{
    struct Case { float amplitude; int period; } cases[] = {
        {3.0f, 100}, {3.0f, 2000}, {10.0f, 37}, {1.0f, 500}, {2.0f, 44100}, {1.2f, 7},
    };
    for (const Case& c : cases) {
        resetMaster(&gTestMaster);
        float worst = 0.0f, worstAfterAttack = 0.0f;
        for (int i = 0; i < 4 * 44100; ++i) {
            float x = (i / (c.period / 2)) % 2 ? -c.amplitude : c.amplitude;
            float l, r;
            runMaster(&gTestMaster, x, -0.5f * x, &l, &r);
            worst = fmaxf(worst, fmaxf(fabsf(l), fabsf(r)));
            if (i >= 128) worstAfterAttack = fmaxf(worstAfterAttack, fmaxf(fabsf(l), fabsf(r)));
        }
        EXPECT_LE(worst, 0.99f) << c.amplitude << " / " << c.period;
        // The look-ahead lets the gain settle before a peak comes out; what is left is rounding.
        EXPECT_LE(worstAfterAttack, 0.8905f) << c.amplitude << " / " << c.period;
    }
}

TEST(MusicMaster, DelaysBy64SamplesAndRemovesDc)
{
    resetMaster(&gTestMaster);
    float l, r;
    for (int i = 0; i < 200; ++i) {
        runMaster(&gTestMaster, i == 10 ? 0.3f : 0.0f, 0.0f, &l, &r);
        if (i == 74) EXPECT_NEAR(l, 0.3f * (0.09f + 27.0f) / (0.81f + 27.0f) * (1.0f - 0.0028f), 1e-4f);
        else EXPECT_NEAR(l, 0.0f, 1e-3f) << i;
    }

    resetMaster(&gTestMaster);
    float last = 1.0f;
    for (int i = 0; i < 10 * 44100; ++i) {
        runMaster(&gTestMaster, 0.5f, -0.5f, &l, &r);
        last = fmaxf(fabsf(l), fabsf(r));
        ASSERT_FALSE(isDenormal(l) || isDenormal(r));
    }
    EXPECT_LT(last, 2e-5f);  // a constant input decays to nothing (float resolution of the DC state)
}

TEST(MusicChorus, EconomyPassesTheBusAndNormalModeAddsADelayedCopy)
{
    resetChorus(&gTestChorus);
    for (int i = 0; i < 1000; ++i) {
        float in = i == 0 ? 1.0f : (float)i * 0.001f, l, r;
        chorusOrBypass(&gTestChorus, true, in, -in, &l, &r);
        ASSERT_EQ(l, in);
        ASSERT_EQ(r, -in);
    }

    resetChorus(&gTestChorus);
    float echoL = 0.0f, echoR = 0.0f;
    int whereL = -1, whereR = -1;
    for (int i = 0; i < 1000; ++i) {
        float l, r;
        chorusOrBypass(&gTestChorus, false, i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, &l, &r);
        if (i == 0) {
            EXPECT_FLOAT_EQ(l, 0.7f);  // the direct half
            continue;
        }
        if (l > 0.0f && whereL < 0) whereL = i;
        if (r > 0.0f && whereR < 0) whereR = i;
        echoL += l, echoR += r;
    }
    // 9.5 ms +- 2.5 ms, split between two neighbouring samples by the interpolation.
    EXPECT_NEAR(echoL, 0.7f, 5e-3f);  // the delay moves a little while it is read
    EXPECT_NEAR(echoR, 0.7f, 5e-3f);
    EXPECT_GE(whereL, 300);
    EXPECT_LE(whereL, 530);
    EXPECT_GE(whereR, 300);
    EXPECT_LE(whereR, 530);
}

TEST(MusicReverb, TailStartsAfterThePreDelayAndFallsSixtyDecibelsInAboutSevenSeconds)
{
    resetReverb(&gTestReverb);
    const int n = 16 * 44100;
    int first = -1;
    double early = 0.0, late = 0.0;
    for (int i = 0; i < n; ++i) {
        float l, r;
        runReverb(&gTestReverb, i < 64 ? 1.0f : 0.0f, i < 64 ? 1.0f : 0.0f, &l, &r);
        ASSERT_FALSE(isnan(l) || isnan(r));
        if (first < 0 && (fabsf(l) > 1e-9f || fabsf(r) > 1e-9f)) first = i;
        double e = (double)l * l + (double)r * r;
        if (i >= 44100 / 2 && i < 44100) early += e;   // 0.5..1 s
        if (i >= 7 * 44100 + 44100 / 2 && i < 8 * 44100) late += e;  // 7.5..8 s
    }
    EXPECT_GE(first, 1764);  // nothing before the 40-ms pre-delay
    EXPECT_LT(first, 1764 + 2 * 2857);
    double fall = 10.0 * log10(late / early);  // seven seconds apart
    EXPECT_LT(fall, -45.0);
    EXPECT_GT(fall, -80.0);

    // Long after the sound, every state is exactly zero or a normal number.
    for (int i = 0; i < 40 * 44100; ++i) {
        float l, r;
        runReverb(&gTestReverb, 0.0f, 0.0f, &l, &r);
    }
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 16384; ++i) ASSERT_FALSE(isDenormal(gTestReverb.lines[j][i]));
        ASSERT_FALSE(isDenormal(gTestReverb.lowpass[j]));
    }
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 1024; ++i) ASSERT_FALSE(isDenormal(gTestReverb.allpass[j][i]));
    }
}

TEST(MusicEcho, PingPongsBetweenTheSidesEveryDelay)
{
    resetEcho(&gTestEcho);
    const int delay = 27562;
    int firstL = -1, firstR = -1;
    for (int i = 0; i < 3 * delay; ++i) {
        float l, r;
        runEcho(&gTestEcho, i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, &l, &r);
        if (firstL < 0 && fabsf(l) > 1e-6f) firstL = i;
        if (firstR < 0 && fabsf(r) > 1e-6f) firstR = i;
    }
    EXPECT_EQ(firstL, delay);      // the send enters on the left ...
    EXPECT_EQ(firstR, 2 * delay);  // ... and crosses to the right one delay later
}
