// The statistics log's periodic lines and the benchmark report's timing lines, without a
// graphics driver: when a line is due, its exact text, and the frame-time summary.
#include <gtest/gtest.h>
#include <vector>
#include "app/modes/benchmark.h"
#include "app/modes/stats_log.h"

TEST(PeriodicStats, ALineIsDueOnceTheFramesReachTwoSeconds)
{
    PeriodicStats s = {};
    // Seven frames of a quarter second fall short of 2 s; the eighth reaches it.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(countStatsFrame(&s, 0.25, 0.5)) << i;
    EXPECT_TRUE(countStatsFrame(&s, 0.25, 0.5));
    EXPECT_EQ(s.frames, 8);
    EXPECT_EQ(s.cpuSum, 4.0);

    // One long frame is enough, and it is the worst.
    PeriodicStats t = {};
    EXPECT_FALSE(countStatsFrame(&t, 0.01, 0.0));
    EXPECT_TRUE(countStatsFrame(&t, 2.5, 0.0));
    EXPECT_FLOAT_EQ(t.worst, 2.5f);
    // The worst frame is compared in single precision: a time that rounds to the same float
    // does not replace it.
    PeriodicStats u = {};
    countStatsFrame(&u, 0.1, 0.0);
    countStatsFrame(&u, 0.1 + 1e-12, 0.0);
    EXPECT_EQ(u.worst, 0.1f);
}

TEST(PeriodicStats, LineText)
{
    StatsLine l = {};
    l.simTime = 12.34f;
    l.fps = 60.0f;
    l.worstMs = 17.26f;
    l.cpuMs = 3.456f;
    l.gpuMs = 0.0f;
    l.presetName = "Mittel";
    l.patches = 123;
    l.altitudeBand = 1;
    l.height = 245.66f;
    l.sunDegrees = 37.5f;
    char storage[600];
    TextBuf b = textBuf(storage, sizeof storage);
    formatStatsLine(&b, l);
    EXPECT_STREQ(storage, "t=   12.3s fps= 60.0 worst= 17.3ms cpu= 3.46ms gpu= 0.00ms q=Mittel patches= 123 "
                          "hoehe=mittel y= 245.7 sonne= 38");

    const struct {
        int32_t band;
        const char* text;
    } bands[] = {{0, "hoehe=tief   y="}, {1, "hoehe=mittel y="}, {2, "hoehe=hoch   y="}};
    for (const auto& c : bands) {
        l.altitudeBand = c.band;
        b = textBuf(storage, sizeof storage);
        formatStatsLine(&b, l);
        EXPECT_NE(strstr(storage, c.text), nullptr) << storage;
    }

    // While the music plays: its state and the synthesiser's load.
    l.simTime = 1234.0f;
    l.fps = 7.25f;
    l.gpuMs = 11.111f;
    l.sunDegrees = -5.0f;
    l.music = true;
    l.musicState = "Ridge";
    l.musicLoadPercent = 4.25f;
    l.altitudeBand = 2;
    b = textBuf(storage, sizeof storage);
    formatStatsLine(&b, l);
    EXPECT_STREQ(storage, "t= 1234.0s fps=  7.3 worst= 17.3ms cpu= 3.46ms gpu=11.11ms q=Mittel patches= 123 "
                          "hoehe=hoch   y= 245.7 sonne= -5 music=Ridge mcpu= 4.3%");

    const char* names[3] = {"Gelaende", "Himmel", "Post"};
    const float ms[3] = {4.0f, 0.125f, 1.005f};
    b = textBuf(storage, sizeof storage);
    formatGpuSectionLine(&b, names, ms, 3);
    EXPECT_STREQ(storage, "    GPU je Abschnitt (ms): Gelaende=4.00 Himmel=0.13 Post=1.01");
}

TEST(BenchReport, FrameTimeSummary)
{
    // One frame: mean, p95 and max are that frame.
    float one[1] = {12.5f};
    FrameTimeSummary s = summariseFrameTimes(one, 1);
    EXPECT_EQ(s.mean, 12.5f);
    EXPECT_EQ(s.p95, 12.5f);
    EXPECT_EQ(s.max, 12.5f);

    // p95 is the time at index (int)(n x 0.95) of the sorted times, whatever order they came in.
    const struct {
        int32_t n;
        float p95;
    } cases[] = {{2, 2.0f}, {19, 19.0f}, {20, 20.0f}, {100, 96.0f}, {1000, 951.0f}, {1001, 951.0f}};
    for (const auto& c : cases) {
        std::vector<float> times;
        for (int32_t i = c.n; i >= 1; --i) times.push_back((float)((i * 7919) % c.n + 1));  // 1..n shuffled
        s = summariseFrameTimes(times.data(), c.n);
        EXPECT_EQ(s.p95, c.p95) << c.n;
        EXPECT_EQ(s.max, (float)c.n) << c.n;
        EXPECT_FLOAT_EQ(s.mean, (c.n + 1) * 0.5f) << c.n;
        for (int32_t i = 1; i < c.n; ++i) ASSERT_LE(times[i - 1], times[i]) << "not sorted, n=" << c.n;
    }

    EXPECT_EQ(summariseFrameTimes(nullptr, 0).mean, 0.0f);
}

TEST(BenchReport, TimingLines)
{
    BenchTiming t = {};
    t.gpuMs = -1.0f;
    t.presetName = "Ultra";
    t.largestPatchCount = 116;
    t.width = 320;
    t.height = 180;
    t.frames = 1;
    t.times = FrameTimeSummary{43.5f, 43.5f, 43.5f};
    char storage[BENCH_REPORT_BYTES];
    TextBuf b = textBuf(storage, sizeof storage);
    appendBenchTiming(&b, t);
    EXPECT_STREQ(storage,
                 "GPU -1.00 ms/Bild, Stufe am Ende: Ultra, Gel\xC3\xA4ndest\xC3\xBC" "cke bis 116\n"
                 "Bench 320x180, 1 Bilder: Mittel 43.50 ms (23 fps), p95 43.50 ms, max 43.50 ms\n");

    t.gpuMs = 8.125f;
    t.presetName = "Mittel";
    t.sectionCount = 2;
    t.sectionNames[0] = "Gelaende";
    t.sectionNames[1] = "Post";
    t.sectionMs[0] = 6.5f;
    t.sectionMs[1] = 1.625f;
    t.frames = 120;
    t.times = FrameTimeSummary{0.0f, 0.0f, 0.0f};
    b = textBuf(storage, sizeof storage);
    appendBenchTiming(&b, t);
    EXPECT_STREQ(storage,
                 "GPU 8.13 ms/Bild, Stufe am Ende: Mittel, Gel\xC3\xA4ndest\xC3\xBC" "cke bis 116\n"
                 "GPU je Abschnitt (ms): Gelaende=6.50 Post=1.63\n"
                 "Bench 320x180, 120 Bilder: Mittel 0.00 ms (0 fps), p95 0.00 ms, max 0.00 ms\n");
}
