#include <gtest/gtest.h>
#include "app/frame_rate.h"

TEST(FrameRateMeter, ReportsEveryTwoSecondsFromTheFirstFrame)
{
    FrameRateMeter m = {};
    float fps = -1.0f;
    // The first frame only starts the count; 20 frames 0.1 s apart then span 2 s.
    EXPECT_FALSE(countFrame(&m, 5.0, &fps));
    for (int i = 1; i < 20; ++i) EXPECT_FALSE(countFrame(&m, 5.0 + i * 0.1, &fps)) << i;
    EXPECT_TRUE(countFrame(&m, 7.0, &fps));
    EXPECT_FLOAT_EQ(fps, 10.0f);
    // A stall: one frame 5 s later reports what really happened, 0.2 frames per second.
    EXPECT_TRUE(countFrame(&m, 12.0, &fps));
    EXPECT_FLOAT_EQ(fps, 0.2f);
}

TEST(FrameRateMeter, Line)
{
    char storage[80];
    TextBuf b = textBuf(storage, sizeof storage);
    formatFrameRate(&b, 12.345f, "Minimal", 1920, 1080);
    EXPECT_STREQ(storage, "Bildrate 12.3/s, Stufe Minimal, 1920 x 1080\n");
}
