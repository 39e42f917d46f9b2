// Building blocks of the synthesiser: random streams, fast sine and exponential, envelopes,
// oscillators and the state-variable filter.
#include <gtest/gtest.h>
#include <math.h>
#include "music/music_random.h"
#include "music/synth_dsp.h"

TEST(MusicRandom, XorshiftStreamsAndSeeds)
{
    // 1 -> 270369 after one xorshift round; the draw keeps the top 24 bits.
    RandomStream s = randomStream(1);
    EXPECT_FLOAT_EQ(nextRandom(&s), (float)(270369u >> 8) / 16777216.0f);
    EXPECT_EQ(s.x, 270369u);

    RandomStream zero = randomStream(0);  // 0 would stay 0 for ever
    EXPECT_EQ(zero.x, 1u);

    // Seed derivations use 32-bit wrap-around arithmetic.
    EXPECT_EQ(voiceStreamSeed(1), 0x9e3779b1u ^ 0x2545f491u);
    EXPECT_EQ(composerStreamSeed(1), 747796405u + 2891336453u);
    EXPECT_EQ(ambienceStreamSeed(0), 12345u);

    RandomStream r = randomStream(composerStreamSeed(99));
    float lo = 1.0f, hi = 0.0f, sum = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        float x = nextRandom(&r);
        ASSERT_GE(x, 0.0f);
        ASSERT_LT(x, 1.0f);
        lo = fminf(lo, x), hi = fmaxf(hi, x), sum += x;
    }
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
    EXPECT_NEAR(sum / 100000.0f, 0.5f, 0.01f);
}

TEST(MusicDsp, SineAndExponentialAreAccurate)
{
    double worst = 0.0;
    for (int i = -20000; i <= 20000; ++i) {
        float x = (float)i * 0.000731f;  // about -14.6 to 14.6 turns
        double err = fabs((double)sinTurns(x) - sin(2.0 * M_PI * (double)x));
        if (err > worst) worst = err;
    }
    EXPECT_LT(worst, 2e-6);

    for (float x = -125.0f; x < 100.0f; x += 0.37f) {
        double want = exp2((double)x);
        ASSERT_NEAR(exp2Nearest(x) / want, 1.0, 5e-7) << x;
    }
    EXPECT_EQ(decayExp(-60.5f), 0.0f);  // a faded term is exactly silent, never denormal
    EXPECT_NEAR(decayExp(-1.0f), expf(-1.0f), 1e-6f);
    EXPECT_NEAR(noteToHz(69.0f), 440.0f, 1e-3f);
    EXPECT_NEAR(noteToHz(50.0f), 146.832f, 1e-2f);  // D3
    EXPECT_EQ(flushTiny(1e-30f), 0.0f);
    EXPECT_EQ(flushTiny(-3e-27f), 0.0f);
    EXPECT_NEAR(flushTiny(0.25f), 0.25f, 1e-9f);
}

TEST(MusicDsp, DecayRunsFollowTheExactCurve)
{
    struct Case { float rate, t0; } cases[] = {{25.0f, 0.0f}, {0.625f, 3.0f}, {333.33f, 0.01f}, {1.1111f, 2.5f}};
    for (const Case& c : cases) {
        Decay d = decayFrom(c.rate, c.t0);
        for (int i = 0; i < 256; ++i) {
            float want = expf(-c.rate * (c.t0 + (float)i * SAMPLE_TIME));
            float got = nextDecay(&d);
            ASSERT_NEAR(got, want, 2e-5f * want + 1e-12f) << c.rate << " sample " << i;
        }
    }
    EXPECT_FALSE(audible(decayFrom(25.0f, 1.0f), 0.16f));
    EXPECT_TRUE(audible(decayFrom(25.0f, 0.1f), 0.16f));
}

// The envelope as a formula of time, to hold the stretch-wise runs against.
static float adsr(float t, float dur, float a, float d, float s, float r)
{
    if (t < dur) return adsrHeld(t, a, d, s);
    return adsrHeld(dur, a, d, s) * expf(-(t - dur) / r);
}

TEST(MusicDsp, EnvelopesAreContinuousAndTheirRunsAgree)
{
    // Attack ends at full level, decay lands on sustain, release starts where the note stood.
    struct Case { float dur, a, d, s, r; } cases[] = {
        {8.67f, 3.0f, 4.0f, 1.0f, 3.0f},      // pad
        {0.8f, 0.14f, 0.4f, 0.85f, 0.35f},    // flute
        {0.1f, 0.14f, 0.4f, 0.85f, 0.35f},    // released during the attack
    };
    for (const Case& c : cases) {
        float prev = 0.0f;
        AdsrRun run = adsrRun(c.dur, c.a, c.d, c.s, c.r);
        for (int i = 0; i < (int)((c.dur + 3.0f * c.r) * 44100.0f); ++i) {
            float t = (float)i * SAMPLE_TIME;
            float e = adsr(t, c.dur, c.a, c.d, c.s, c.r);
            ASSERT_LE(fabsf(e - prev), 1.5f / (c.a * 44100.0f) + 1e-4f) << "jump at " << t;
            if (i % 256 == 0) run = adsrRun(c.dur, c.a, c.d, c.s, c.r);  // a new stretch
            ASSERT_NEAR(adsrNext(&run, t), e, 3e-5f) << t;
            prev = e;
        }
        float atRelease = adsr(c.dur, c.dur, c.a, c.d, c.s, c.r);
        EXPECT_NEAR(adsr(c.dur + c.r, c.dur, c.a, c.d, c.s, c.r), atRelease * expf(-1.0f), 1e-5f);
    }
}

TEST(MusicDsp, SineOscillatorAndBandLimitedSaw)
{
    float phase = 0.25f;
    EXPECT_NEAR(sineOsc(&phase, 441.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(phase, 0.26f, 1e-6f);
    phase = 0.995f;
    sineOsc(&phase, 441.0f);
    EXPECT_NEAR(phase, 0.005f, 1e-6f);  // wrapped into [0, 1)

    // A 1 kHz saw: no sample beyond the naive range, zero mean, and far less aliasing than the
    // naive saw. Its 44th harmonic folds back to 100 Hz, between the true harmonics.
    float blep = 0.0f, naive = 0.0f, inc = 1000.0f / 44100.0f, sum = 0.0f;
    double re[2] = {0, 0}, im[2] = {0, 0};
    for (int i = 0; i < 44100; ++i) {
        float v = sawBlep(&blep, inc);
        float w = 2.0f * naive - 1.0f;
        naive += inc;
        naive -= floorf(naive);
        ASSERT_LE(fabsf(v), 1.0f);
        sum += v;
        double a = 2.0 * M_PI * 100.0 * i / 44100.0;
        re[0] += v * cos(a), im[0] += v * sin(a);
        re[1] += w * cos(a), im[1] += w * sin(a);
    }
    EXPECT_NEAR(sum / 44100.0f, 0.0f, 0.01f);
    double aliasBlep = hypot(re[0], im[0]), aliasNaive = hypot(re[1], im[1]);
    EXPECT_GT(aliasNaive, 100.0);  // it is there to be removed
    EXPECT_LT(aliasBlep, aliasNaive * 0.1) << "at least 20 dB less aliasing";
}

// Steady-state amplitude of the filter for a sine at `hz`.
static float filterGain(float cutoff, float k, float hz, int output)
{
    float s[2] = {0.0f, 0.0f};
    float g = tanCoef(cutoff), phase = 0.0f, peak = 0.0f;
    for (int i = 0; i < 44100; ++i) {
        float x = sineOsc(&phase, hz);
        float y = output == 0 ? svfLow(s, x, g, k) : output == 1 ? svfBand(s, x, g, k) : svfHighFixed(s, x, svfCoefs(g, k));
        if (i > 22050) peak = fmaxf(peak, fabsf(y));
    }
    return peak;
}

TEST(MusicDsp, StateVariableFilterShapes)
{
    enum { LOW, BAND, HIGH };
    struct Case { float cutoff, k, hz; int output; float lo, hi; } cases[] = {
        {1000.0f, 1.0f, 50.0f, LOW, 0.99f, 1.01f},     // low-pass passes the bass
        {1000.0f, 1.0f, 10000.0f, LOW, 0.0f, 0.012f},   // and cuts 12 dB per octave
        {1000.0f, 1.0f, 1000.0f, BAND, 0.95f, 1.05f},   // band-pass peak 1/k at the centre
        {1000.0f, 0.25f, 1000.0f, BAND, 3.8f, 4.2f},
        {1000.0f, 1.0f, 100.0f, BAND, 0.0f, 0.12f},
        {6500.0f, 1.0f, 15000.0f, HIGH, 0.9f, 1.1f},    // the shaker's high-pass
        {6500.0f, 1.0f, 300.0f, HIGH, 0.0f, 0.01f},
    };
    for (const Case& c : cases) {
        float gain = filterGain(c.cutoff, c.k, c.hz, c.output);
        EXPECT_GE(gain, c.lo) << c.cutoff << " Hz filter, " << c.hz << " Hz in, output " << c.output;
        EXPECT_LE(gain, c.hi) << c.cutoff << " Hz filter, " << c.hz << " Hz in, output " << c.output;
    }
    // The coefficient stays finite and positive over the whole clamped range.
    EXPECT_EQ(tanCoef(5.0f), tanCoef(20.0f));
    EXPECT_EQ(tanCoef(30000.0f), tanCoef(18000.0f));
    EXPECT_GT(tanCoef(18000.0f), 0.0f);
    EXPECT_NEAR(tanCoef(1000.0f), tanf((float)M_PI * 1000.0f / 44100.0f), 1e-5f);
}
