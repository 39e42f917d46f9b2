// Render target sizes by preset, user scale and pixel budget; the bloom chain; when a preset change
// rebuilds targets; where the composite goes; and the GPU timestamp bookkeeping.
#include <gtest/gtest.h>
#include "renderer/gpu_timers.h"
#include "renderer/post_process.h"
#include "renderer/quality_presets.h"
#include "renderer/render_targets.h"

TEST(RenderTargets, InternalSizeFromPresetScaleAndBudget)
{
    struct Case {
        int32_t w, h, level;
        float scale;
        bool limit;
        int32_t iw, ih;
    } cases[] = {
        {3840, 2160, 0, 1.0f, true, 1154, 649},  // the 0.75 MP budget wins over the preset's scale 0.5
        {3840, 2160, 0, 1.0f, false, 1920, 1080},
        {1280, 720, 0, 1.0f, true, 640, 360},    // 0.23 MP: within the budget
        {1920, 1080, 1, 1.0f, true, 1286, 723},  // scale 0.67
        {1920, 1080, 3, 1.0f, true, 1920, 1080},
        {1920, 1080, 3, 0.5f, true, 960, 540},   // the user's scale multiplies
        {1600, 900, 4, 1.5f, true, 2400, 1350},
        {20, 10, 3, 1.0f, true, 20, 16},         // at least 16 pixels a side
        {1, 1, 0, 1.0f, true, 16, 16},
    };
    for (const Case& c : cases) {
        TargetSize s = internalRenderSize(c.w, c.h, presetForLevel(c.level), c.scale, c.limit);
        EXPECT_EQ(s.width, c.iw) << c.w << "x" << c.h << " level " << c.level;
        EXPECT_EQ(s.height, c.ih) << c.w << "x" << c.h << " level " << c.level;
    }
}

TEST(RenderTargets, BudgetCapsTheImageJustBelowIt)
{
    for (int32_t level = 0; level < 3; ++level) {
        const QualityPreset& p = presetForLevel(level);
        TargetSize s = internalRenderSize(3840, 2160, p, 1.0f, true);
        double mp = (double)s.width * s.height / 1e6;
        EXPECT_LE(mp, p.pixelBudget) << p.name;
        EXPECT_GT(mp, 0.99 * p.pixelBudget) << p.name;
        EXPECT_NEAR((double)s.width / s.height, 16.0 / 9.0, 0.01) << p.name;
    }
}

TEST(RenderTargets, BloomChainHalvesUntilASideWouldBeBelowEight)
{
    TargetSize s[BLOOM_MAX_LEVELS];
    ASSERT_EQ(bloomChainSizes(40, 30, 7, s), 1);
    EXPECT_EQ(s[0].width, 20);
    EXPECT_EQ(s[0].height, 15);

    const int32_t w1080[7] = {960, 480, 240, 120, 60, 30, 15};
    const int32_t h1080[7] = {540, 270, 135, 67, 33, 16, 8};
    ASSERT_EQ(bloomChainSizes(1920, 1080, 7, s), 7);
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(s[i].width, w1080[i]) << i;
        EXPECT_EQ(s[i].height, h1080[i]) << i;
    }
    EXPECT_EQ(bloomChainSizes(1920, 1080, 4, s), 4);      // the preset's count
    EXPECT_EQ(bloomChainSizes(7680, 4320, 12, s), 8);     // never more than eight
    EXPECT_EQ(bloomChainSizes(16, 16, 4, s), 1);
    EXPECT_EQ(bloomChainSizes(16, 14, 4, s), 0);
}

TEST(RenderTargets, OnlyStructuralFieldsForceARebuild)
{
    const QualityPreset& minimal = presetForLevel(0);
    const QualityPreset& low = presetForLevel(1);
    const QualityPreset& high = presetForLevel(3);
    const QualityPreset& ultra = presetForLevel(4);
    EXPECT_TRUE(sameTargetStructure(high, high));
    EXPECT_FALSE(sameTargetStructure(high, ultra));  // 2 against 4 samples
    EXPECT_FALSE(sameTargetStructure(minimal, low)); // motion blur, rays, bloom levels

    QualityPreset p = high;
    p.renderScale = 0.5f;
    p.blurTaps = 6;
    p.raySteps = 8;
    p.gridCells = 32;
    EXPECT_TRUE(sameTargetStructure(high, p));
    p.cheap = 1;
    EXPECT_FALSE(sameTargetStructure(high, p));
    p = high;
    p.blurTaps = 0;
    EXPECT_FALSE(sameTargetStructure(high, p));
}

TEST(RenderTargets, CompositeGoesThroughTheLowResolutionTargetOnlyWhenSmaller)
{
    EXPECT_TRUE(compositeThroughLowRes(true, 640, 360, 1280, 720));    // cheap preset at scale 0.5
    EXPECT_FALSE(compositeThroughLowRes(true, 1280, 720, 1280, 720));  // scale 1: straight out
    EXPECT_FALSE(compositeThroughLowRes(true, 1160, 660, 1280, 720));  // within 90 % on both sides
    EXPECT_TRUE(compositeThroughLowRes(true, 1280, 640, 1280, 720));   // one side is enough
    EXPECT_FALSE(compositeThroughLowRes(false, 640, 360, 1280, 720));
}

static void stamps(uint64_t start, const uint64_t steps[TIMER_SECTIONS], uint64_t out[TIMER_STAMPS])
{
    out[0] = start;
    for (int32_t i = 0; i < TIMER_SECTIONS; ++i) out[i + 1] = out[i] + steps[i];
}

TEST(GpuTimers, SumsSectionsAndRejectsTimestampsGoingBackwards)
{
    GpuTimerTotals t = {};
    const uint64_t steps[TIMER_SECTIONS] = {100000, 2000000, 0, 0, 5000000, 1000000, 0, 300000, 600000};
    uint64_t s[TIMER_STAMPS];
    stamps(5000, steps, s);
    ASSERT_TRUE(addTimestampSet(&t, s));
    EXPECT_NEAR(t.lastTotalMs, 9.0f, 1e-5f);
    EXPECT_NEAR(t.sums[4], 5.0, 1e-9);

    uint64_t backwards[TIMER_STAMPS];
    stamps(5000, steps, backwards);
    backwards[5] = backwards[4] - 1;
    EXPECT_FALSE(addTimestampSet(&t, backwards));
    EXPECT_EQ(t.frames, 1);
    EXPECT_NEAR(t.lastTotalMs, 9.0f, 1e-5f);

    const char* names[TIMER_SECTIONS];
    float averages[TIMER_SECTIONS];
    stamps(0, steps, s);
    addTimestampSet(&t, s);
    ASSERT_EQ(timerSectionAverages(&t, names, averages), TIMER_SECTIONS);
    EXPECT_STREQ(names[0], "Korridor");
    EXPECT_STREQ(names[4], "Gelaende");
    EXPECT_STREQ(names[8], "Ausgabe");
    EXPECT_NEAR(averages[1], 2.0f, 1e-5f);
    EXPECT_EQ(timerSectionAverages(&t, names, averages), 0);  // the sums started again
}

// Software rasterizers take seconds per frame: such a frame is a measurement like any other, or
// the quality control would never hear of it and never step down.
TEST(GpuTimers, FramesOfSecondsAreMeasured)
{
    const uint64_t totals[] = {1999999999ull, 2000000000ull, 4000000000ull, 60000000000ull};
    for (uint64_t total : totals) {
        GpuTimerTotals t = {};
        const uint64_t slow[TIMER_SECTIONS] = {0, 0, 0, 0, total, 0, 0, 0, 0};
        uint64_t s[TIMER_STAMPS];
        stamps(123456789ull, slow, s);
        ASSERT_TRUE(addTimestampSet(&t, s)) << total;
        float ms = 0.0f;
        ASSERT_TRUE(takeTimerMeasurement(&t, &ms)) << total;
        EXPECT_NEAR(ms, (double)total / 1e6, (double)total / 1e12) << total;
        EXPECT_NEAR(t.sums[4], (double)total / 1e6, 1e-3) << total;
    }
}

TEST(GpuTimers, MeasurementsOnlyAfterTheWarmUp)
{
    GpuTimerTotals t = {};
    t.warmup = 4;
    const uint64_t steps[TIMER_SECTIONS] = {1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000};
    uint64_t s[TIMER_STAMPS];
    stamps(0, steps, s);
    float ms = 0.0f;
    for (int32_t frame = 0; frame < 4; ++frame) {
        addTimestampSet(&t, s);
        EXPECT_FALSE(takeTimerMeasurement(&t, &ms)) << frame;
    }
    addTimestampSet(&t, s);
    EXPECT_TRUE(takeTimerMeasurement(&t, &ms));
    EXPECT_NEAR(ms, 9.0f, 1e-5f);
    EXPECT_FALSE(takeTimerMeasurement(&t, &ms));  // once per measurement
    EXPECT_EQ(t.frames, 5);                       // the warm-up frames still count for the averages
}
