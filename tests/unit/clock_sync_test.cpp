// The clock of the clock-locked run as the environment sets it for tests: a moment it stands at,
// or an offset from the system's clock.
#include <gtest/gtest.h>
#include "app/clock_sync.h"

TEST(SyncClock, StandsStillOrRunsWithAnOffset)
{
    const double system = 1800000123.5;
    struct Case { const char* text; bool ok; double at; } cases[] = {
        {"1800000000.25", true, 1800000000.25},
        {"+600", true, system + 600.0},
        {"-2.5", true, system - 2.5},
        {"soon", false, system},
        {"+", false, system},
        {"", false, system},
    };
    for (const Case& c : cases) {
        SyncClock clock = {false, 0.0};
        EXPECT_EQ(parseSyncClock(c.text, &clock), c.ok) << c.text;
        if (!c.ok) clock = SyncClock{false, 0.0};
        EXPECT_DOUBLE_EQ(syncClockAt(clock, system), c.at) << c.text;
    }
}
