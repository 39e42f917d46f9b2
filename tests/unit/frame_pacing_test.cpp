// The frame-rate cap: which cap holds for the user's choice, the display and the power source,
// the swap interval that lets the display hold it, and the pacer against a simulated clock.
#include <gtest/gtest.h>
#include <string>
#include "app/frame_pacing.h"
#include "platform/system.h"

TEST(FrameCap, FromChoiceDisplayAndPower)
{
    struct Case { int32_t user; float refresh; bool battery; float cap; } cases[] = {
        {60, 144.0f, false, 60.0f},  // the default holds a fast display to 60
        {60, 60.0f, false, 60.0f},   {60, 0.0f, false, 60.0f},
        {0, 144.0f, false, 144.0f},  // 0: the display's rate
        {0, 0.0f, false, 60.0f},     // unknown rate
        {120, 60.0f, false, 120.0f}, // asked for: where presentation does not wait, it holds
        {60, 144.0f, true, 30.0f},   {0, 240.0f, true, 30.0f},
        {20, 60.0f, true, 20.0f},    // a lower cap stays on battery
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameCap(c.user, c.refresh, c.battery), c.cap) << c.user << " " << c.refresh << " " << c.battery;
}

TEST(FrameCap, ChosenValuesAreMadeValid)
{
    struct Case { int64_t in; int32_t out; } cases[] = {
        {0, 0}, {-5, 0}, {1, FRAME_CAP_MIN}, {5, 5}, {30, 30}, {1000, 1000}, {99999999999LL, FRAME_CAP_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(validFrameCap(c.in), c.out) << c.in;
}

TEST(FrameCap, SwapIntervalWhereTheCapDividesTheRefreshRate)
{
    struct Case { float cap, refresh; int32_t interval; } cases[] = {
        {60, 60, 1}, {60, 120, 2}, {30, 60, 2}, {30, 59.94f, 2}, {60, 144, 1}, {48, 144, 3},
        {30, 144, 1},  // 4.8 periods: the pacer holds it
        {120, 60, 1},  {30, 0, 1},  {5, 60, 1},  // 12 periods is past what a swap interval should hold
    };
    for (const Case& c : cases) EXPECT_EQ(swapIntervalForCap(c.cap, c.refresh), c.interval) << c.cap << " " << c.refresh;
}

// A loop whose frames take `work` seconds, paced at `cap`, over `seconds` of simulated time:
// the frames it rendered per second.
static double pacedRate(FramePacer* pacer, double* clock, float cap, double work, double seconds)
{
    double end = *clock + seconds;
    int frames = 0;
    while (*clock < end) {
        double slot = frameSlot(pacer, *clock, cap);
        EXPECT_GE(slot, *clock);
        *clock = slot + work;
        ++frames;
    }
    return frames / seconds;
}

TEST(FramePacer, HoldsTheCapAndFollowsAChange)
{
    FramePacer pacer = {};
    double clock = 100.0;
    // Cheap frames are held at the cap (a hair above, never below); a switch to battery and back
    // during the run takes effect at once.
    EXPECT_NEAR(pacedRate(&pacer, &clock, 60.0f, 0.002, 10.0), 60.3, 0.3);
    EXPECT_NEAR(pacedRate(&pacer, &clock, 30.0f, 0.002, 10.0), 30.15, 0.2);
    EXPECT_NEAR(pacedRate(&pacer, &clock, 60.0f, 0.002, 10.0), 60.3, 0.3);
    // Frames dearer than the period are never delayed further.
    EXPECT_NEAR(pacedRate(&pacer, &clock, 60.0f, 0.025, 10.0), 40.0, 0.2);
    // No cap: no wait at all.
    EXPECT_EQ(frameSlot(&pacer, 5.0, 0.0f), 5.0);
}

TEST(FramePacer, SmallLatenessIsMadeUpALargeOneStartsAnew)
{
    FramePacer pacer = {};
    double clock = 0.5;
    int frames = 0;
    // Every frame oversleeps its slot by 2 ms (a tenth of the period): the schedule holds, so the
    // average stays at the cap instead of falling by a tenth.
    for (; clock < 10.5; ++frames) clock = frameSlot(&pacer, clock, 50.0f) + 0.002 + 0.004;
    EXPECT_NEAR(frames / 10.0, 50.25, 0.3);
    // Every third frame runs late by most of a period: each of those starts anew, and no frame
    // follows another sooner than a period.
    double last = -1.0, shortest = 1.0;
    frames = 0;
    double from = clock;
    for (; clock < from + 10.0; ++frames) {
        double slot = frameSlot(&pacer, clock, 50.0f);
        if (last >= 0.0 && slot - last < shortest) shortest = slot - last;
        last = slot;
        clock = slot + (frames % 3 == 2 ? 0.035 : 0.004);
    }
    EXPECT_GE(shortest, 1.0 / (50.0 * 1.005) - 1e-9);
    EXPECT_LT(frames / 10.0, 50.0);
    // After a stall of a second the schedule starts from now: no burst of frames to catch up.
    clock += 1.0;
    double first = frameSlot(&pacer, clock, 50.0f);
    EXPECT_EQ(first, clock);
    double second = frameSlot(&pacer, clock + 0.001, 50.0f);
    EXPECT_NEAR(second - first, 1.0 / (50.0 * 1.005), 1e-9);
}

TEST(FramePacer, LongestStepCoversTheFramePeriodOfALowCap)
{
    EXPECT_FLOAT_EQ(longestFrameStep(60.0f), 0.05f);
    EXPECT_FLOAT_EQ(longestFrameStep(30.0f), 0.05f);
    EXPECT_FLOAT_EQ(longestFrameStep(0.0f), 0.05f);
    EXPECT_FLOAT_EQ(longestFrameStep(5.0f), 0.25f);
}

TEST(FramePacer, PowerText)
{
    struct Case { int32_t source; float cap; const char* text; } cases[] = {
        {POWER_MAINS, 60.0f, "Netzbetrieb, hoechstens 60 Bilder/s"},
        {POWER_BATTERY, 30.0f, "Akkubetrieb, hoechstens 30 Bilder/s"},
        {POWER_UNKNOWN, 59.94f, "Stromversorgung unbekannt, hoechstens 59.9 Bilder/s"},
    };
    for (const Case& c : cases) {
        char storage[100];
        TextBuf b = textBuf(storage, sizeof storage);
        formatPowerText(&b, c.source, c.cap);
        EXPECT_EQ(std::string(storage), c.text);
    }
}
