// Quality presets, the starting level from the graphics card's name, and the automatic control's
// step rules with their blocking and log line.
#include <gtest/gtest.h>
#include <string>
#include "base/text_builder.h"
#include "renderer/quality_control.h"
#include "renderer/quality_presets.h"

TEST(QualityPresets, LevelsNamesAndClamping)
{
    const char* names[5] = {"Minimal", "Niedrig", "Mittel", "Hoch", "Ultra"};
    for (int32_t level = 0; level < 5; ++level) {
        EXPECT_EQ(presetForLevel(level).level, level);
        EXPECT_STREQ(presetForLevel(level).name, names[level]);
    }
    EXPECT_STREQ(presetForLevel(7).name, "Ultra");
    EXPECT_STREQ(presetForLevel(-2).name, "Minimal");
}

// Every cost grows (or stays) with the level, and the switches sit where the table puts them:
// a transposed or mistyped entry breaks one of these.
TEST(QualityPresets, CostsGrowWithTheLevel)
{
    for (int32_t level = 1; level < 5; ++level) {
        const QualityPreset& a = presetForLevel(level - 1);
        const QualityPreset& b = presetForLevel(level);
        SCOPED_TRACE(b.name);
        EXPECT_LE(a.renderScale, b.renderScale);
        EXPECT_LE(a.msaaSamples, b.msaaSamples);
        EXPECT_LE(a.blurTaps, b.blurTaps);
        EXPECT_LE(a.bloomLevels, b.bloomLevels);
        EXPECT_LT(a.pixelBudget, b.pixelBudget + 1e-3f);
        EXPECT_LE(a.gridCells, b.gridCells);
        EXPECT_LE(a.meshOctaves, b.meshOctaves);
        EXPECT_LT(a.pixelOctaves, b.pixelOctaves);
        EXPECT_LT(a.shadowSteps, b.shadowSteps);
        EXPECT_LE(a.heightmapSize, b.heightmapSize);
        EXPECT_GE(a.heightmapTexel, b.heightmapTexel);
        EXPECT_LT(a.drawDistance, b.drawDistance);
        EXPECT_LT(a.treeDist, b.treeDist);
        EXPECT_LE(a.raySteps, b.raySteps);
        EXPECT_GE(a.cheap, b.cheap);
    }
    // Cheap output and the missing fringe and rays exactly on the lowest presets.
    EXPECT_EQ(presetForLevel(1).cheap, 1);
    EXPECT_EQ(presetForLevel(2).cheap, 0);
    EXPECT_EQ(presetForLevel(0).fringe, 0);
    EXPECT_EQ(presetForLevel(1).fringe, 1);
    EXPECT_EQ(presetForLevel(0).raySteps, 0);
    EXPECT_EQ(presetForLevel(0).blurTaps, 0);
    EXPECT_EQ(presetForLevel(1).msaaSamples, 1);
    EXPECT_EQ(presetForLevel(2).msaaSamples, 2);
    EXPECT_EQ(presetForLevel(4).msaaSamples, 4);
}

TEST(QualityPresets, LevelFromRendererName)
{
    struct Case {
        const char* name;
        int32_t level;
    } cases[] = {
        {"NVIDIA GeForce GTX 1060", 4},
        {"NVIDIA RTX A4000", 4},
        {"Quadro P1000/PCIe/SSE2", 4},
        {"AMD Radeon RX 580", 4},
        {"AMD Radeon Pro W5700", 4},
        {"AMD Radeon(TM) Graphics", 1},
        {"Intel(R) Arc(TM) A770 Graphics", 1},  // "arc(" is not "arc a"
        {"Intel Arc A770", 4},
        {"Intel(R) UHD Graphics 620", 1},
        {"", 2},
        {nullptr, 2},
        {"RADEON RX 6600", 4},  // capitals are folded
        {"radeonrx", 1},        // "rx " needs its blank
    };
    for (const Case& c : cases) EXPECT_EQ(levelFromRenderer(c.name), c.level) << (c.name ? c.name : "(null)");
}

// Software rasterizers start at the cheapest level whatever else their name says.
TEST(QualityPresets, SoftwareRenderersStartAtTheLowestLevel)
{
    const char* names[] = {
        "llvmpipe (LLVM 15.0.7, 256 bits)",
        "LLVMPIPE",
        "softpipe",
        "Mesa X11 swrast",
        "Google SwiftShader",
        "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
        "Microsoft Basic Render Driver",
        "GDI Generic",
        "llvmpipe on a GeForce host",
        "Radeon RX swrast",
    };
    for (const char* name : names) {
        EXPECT_EQ(levelFromRenderer(name), 0) << name;
        EXPECT_TRUE(isSoftwareRenderer(name)) << name;
    }
    // Near misses are ordinary names.
    EXPECT_EQ(levelFromRenderer("llvm pipe"), 2);
    EXPECT_FALSE(isSoftwareRenderer("llvm pipe"));
    EXPECT_FALSE(isSoftwareRenderer("Intel(R) UHD Graphics 620"));
    EXPECT_FALSE(isSoftwareRenderer(nullptr));
    EXPECT_EQ(levelFromRenderer("Basic Renderer"), 0);  // contains "basic render"
    EXPECT_EQ(levelFromRenderer("GDI"), 2);
}

TEST(QualityPresets, OnlyTheFirst255CharactersOfTheNameCount)
{
    std::string name(255, 'x');
    EXPECT_EQ(levelFromRenderer((name + "geforce").c_str()), 2);
    name.resize(248);
    EXPECT_EQ(levelFromRenderer((name + "geforce").c_str()), 4);
}

// Feeds a steady measurement at 60 frames per second for the given seconds; returns how many
// times the level changed.
static int32_t feed(float ms, float seconds)
{
    int32_t changes = 0;
    int32_t frames = (int32_t)(seconds * 60.0f + 0.5f);
    for (int32_t i = 0; i < frames; ++i) changes += qualityStep(ms, 1.0f / 60.0f) ? 1 : 0;
    return changes;
}

TEST(QualityControl, BudgetFollowsTheRefreshRate)
{
    struct Case {
        float rate, budget;
    } cases[] = {{60.0f, 13.333333f}, {144.0f, 13.333333f}, {0.0f, 13.333333f}, {-5.0f, 13.333333f},
                 {30.0f, 26.666666f}, {24.0f, 26.666666f}, {50.0f, 16.0f}};
    for (const Case& c : cases) {
        initQualityControl(2, true, c.rate);
        EXPECT_NEAR(gQuality.budgetMs, c.budget, 1e-4f) << c.rate;
        EXPECT_EQ(gQuality.smoothedMs, -1.0f);
    }
}

TEST(QualityControl, SmoothsTheMeasurement)
{
    initQualityControl(2, false, 60.0f);
    qualityStep(10.0f, 0.1f);
    EXPECT_FLOAT_EQ(gQuality.smoothedMs, 10.0f);
    qualityStep(20.0f, 0.1f);
    EXPECT_FLOAT_EQ(gQuality.smoothedMs, 13.0f);  // 30 % of the way at 0.1 s
    qualityStep(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(gQuality.smoothedMs, 0.0f);  // a second or more jumps all the way
    EXPECT_FLOAT_EQ(gQuality.clock, 1.2f);
}

TEST(QualityControl, SlowFramesStepDownOnceAndBlockTheLevel)
{
    initQualityControl(3, true, 60.0f);
    EXPECT_EQ(feed(14.0f, 0.9f), 0);  // not yet more than a second over the budget
    EXPECT_EQ(feed(14.0f, 0.3f), 1);
    EXPECT_EQ(gQuality.level, 2);
    EXPECT_NEAR(gQuality.blockedUntil[3], 91.0f, 0.1f);
    EXPECT_EQ(feed(14.0f, 2.0f), 0);  // hold-off, then a fresh average
    EXPECT_EQ(gQuality.level, 2);

    // Cheap frames: the level below the blocked one comes back only after the 90 s.
    initQualityControl(3, true, 60.0f);
    feed(14.0f, 1.2f);
    ASSERT_EQ(gQuality.level, 2);
    float blockedUntil = gQuality.blockedUntil[3];
    EXPECT_EQ(feed(3.0f, 80.0f), 0);
    EXPECT_EQ(gQuality.level, 2);
    int32_t changes = 0;
    while (gQuality.level == 2 && gQuality.clock < 200.0f) changes += qualityStep(3.0f, 1.0f / 60.0f) ? 1 : 0;
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(gQuality.level, 3);
    EXPECT_GT(gQuality.clock, blockedUntil);
    EXPECT_LT(gQuality.clock, blockedUntil + 0.1f);
}

TEST(QualityControl, VerySlowFramesStepDownTwoLevels)
{
    initQualityControl(4, true, 60.0f);
    EXPECT_EQ(feed(35.0f, 1.2f), 1);
    EXPECT_EQ(gQuality.level, 2);
    EXPECT_GT(gQuality.blockedUntil[4], 90.0f);
    EXPECT_GT(gQuality.blockedUntil[3], 90.0f);
    EXPECT_EQ(gQuality.blockedUntil[2], 0.0f);

    // From level 1 the double step is not taken.
    initQualityControl(1, true, 60.0f);
    EXPECT_EQ(feed(35.0f, 1.2f), 1);
    EXPECT_EQ(gQuality.level, 0);
}

// A software rasterizer's frames of seconds: the measurement exists now and steps down as any slow
// frame does, by two levels once it is above 2.2 times the budget; loop turns come at most every
// 0.05 s of simulation, as the main loop clamps them.
TEST(QualityControl, FramesOfSecondsStepDownLikeAnySlowFrame)
{
    struct Case {
        int32_t from;
        float ms;
        int32_t to;
    } cases[] = {{2, 2000.0f, 0}, {2, 4000.0f, 0}, {4, 2000.0f, 2}, {1, 60000.0f, 0}, {3, 2000.0f, 1}};
    for (const Case& c : cases) {
        initQualityControl(c.from, true, 60.0f);
        int32_t turns = 1;
        while (!qualityStep(c.ms, 0.05f) && turns < 100) ++turns;
        EXPECT_EQ(gQuality.level, c.to) << c.from << " " << c.ms;
        // Just over a second above the budget, as for any slow frame (the sum of 0.05 s steps
        // reaches 1 s within a rounding).
        EXPECT_GE(turns, 20);
        EXPECT_LE(turns, 21);
    }
}

TEST(QualityControl, TurnMeasurementFromTimersOrLongLoopTurns)
{
    initQualityControl(2, true, 60.0f);
    float ms = -1.0f;
    EXPECT_TRUE(turnMeasurement(true, 7.5f, 4.0f, &ms));
    EXPECT_EQ(ms, 7.5f);  // the timers win over the loop time
    // Silent timers: the first eight turns are the ring and the warm-up, whatever their length.
    for (int32_t turn = 0; turn < 8; ++turn) EXPECT_FALSE(turnMeasurement(false, 0.0f, 4.0f, &ms)) << turn;
    EXPECT_TRUE(turnMeasurement(false, 0.0f, 4.0f, &ms));
    EXPECT_FLOAT_EQ(ms, 4000.0f);
    EXPECT_TRUE(turnMeasurement(false, 0.0f, 2.0f, &ms));
    EXPECT_FLOAT_EQ(ms, 2000.0f);
    EXPECT_FALSE(turnMeasurement(false, 0.0f, 1.99f, &ms));  // slow, but a budget can be that slow too
    // One measurement from the timers and they count as working again.
    EXPECT_TRUE(turnMeasurement(true, 30.0f, 4.0f, &ms));
    EXPECT_FALSE(turnMeasurement(false, 0.0f, 4.0f, &ms));
}

// A machine whose timers never answer, at 4 s per loop turn, still reaches the lowest level.
TEST(QualityControl, SilentTimersStepDownByLoopTime)
{
    initQualityControl(2, true, 60.0f);
    int32_t turns = 0;
    for (; turns < 200 && gQuality.level > 0; ++turns) {
        float ms = 0.0f;
        if (turnMeasurement(false, 0.0f, 4.0f, &ms)) qualityStep(ms, 0.05f);
    }
    EXPECT_EQ(gQuality.level, 0);
    EXPECT_GE(turns, 8 + 20);  // the silent ring and warm-up, then a second over the budget
    EXPECT_LE(turns, 8 + 21);
}

TEST(QualityControl, CheapFramesStepUpAfterEightSeconds)
{
    initQualityControl(1, true, 60.0f);
    EXPECT_EQ(feed(5.0f, 7.9f), 0);  // 5 ms is below 40 % of 13.3 ms, but not for long enough
    EXPECT_EQ(feed(5.0f, 0.2f), 1);
    EXPECT_EQ(gQuality.level, 2);
    // Frames between 40 % and 100 % of the budget keep the level.
    initQualityControl(1, true, 60.0f);
    EXPECT_EQ(feed(6.0f, 30.0f), 0);
    EXPECT_EQ(gQuality.level, 1);
}

TEST(QualityControl, EndsOfTheScaleAndManualModeNeverChange)
{
    initQualityControl(0, true, 60.0f);
    EXPECT_EQ(feed(40.0f, 5.0f), 0);
    EXPECT_EQ(gQuality.level, 0);
    initQualityControl(4, true, 60.0f);
    EXPECT_EQ(feed(1.0f, 20.0f), 0);
    EXPECT_EQ(gQuality.level, 4);
    initQualityControl(3, false, 60.0f);
    EXPECT_EQ(feed(40.0f, 5.0f), 0);
    EXPECT_EQ(feed(1.0f, 20.0f), 0);
    EXPECT_EQ(gQuality.level, 3);
    EXPECT_NEAR(gQuality.smoothedMs, 1.0f, 1e-3f);
}

TEST(QualityControl, LogLineOfAChange)
{
    char storage[160];
    TextBuf b = textBuf(storage, sizeof storage);
    formatQualityLine(&b, 61.25, "Mittel", 1280, 720, 14.04f);
    EXPECT_STREQ(storage, "t=   61.3s Qualitaet -> Mittel (1280x720), GPU zuletzt 14.0 ms");
}
