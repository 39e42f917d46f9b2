#include <gtest/gtest.h>
#include "platform/window.h"

// The first window keeps the asked size where it fits and otherwise shrinks to the room, keeping
// its shape; the tighter side decides.
TEST(WindowFit, ShrinksToTheRoomKeepingTheShape)
{
    struct Case { int roomW, roomH, w, h, wantW, wantH; } cases[] = {
        {1920, 1040, 1600, 900, 1600, 900},  // fits: unchanged
        {1600, 900, 1600, 900, 1600, 900},   // exactly
        {1280, 720, 1600, 900, 1280, 720},   // same shape, smaller
        {1366, 728, 1600, 900, 1294, 728},   // a laptop less its taskbar: the height decides
        {1024, 768, 1600, 900, 1024, 576},   // 4:3: the width decides
        {1264, 650, 1600, 900, 1155, 650},   // less a window frame
        {0, 0, 1600, 900, 1600, 900},        // no room known: left alone
    };
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        fitWindowSize(c.roomW, c.roomH, &w, &h);
        EXPECT_EQ(w, c.wantW) << c.roomW << "x" << c.roomH;
        EXPECT_EQ(h, c.wantH) << c.roomW << "x" << c.roomH;
        if (c.roomW > 0) {
            EXPECT_LE(w, c.roomW);
            EXPECT_LE(h, c.roomH);
        }
    }
}

// The wallpaper's one picture on outputs of other shapes and sizes: the middle part of the
// output's shape, never stretched, never beyond the picture.
TEST(WindowFit, CoverPartIsTheMiddleOfTheOutputsShape)
{
    struct Case { int pw, ph, ow, oh, x, y, w, h; } cases[] = {
        {640, 360, 640, 360, 0, 0, 640, 360},       // the same output
        {640, 360, 1280, 720, 0, 0, 640, 360},      // the same shape, larger
        {640, 360, 480, 360, 80, 0, 480, 360},      // narrower: cut at the sides
        {1920, 1080, 1080, 1920, 656, 0, 607, 1080}, // a portrait monitor beside a landscape one
        {640, 360, 1280, 360, 0, 90, 640, 180},     // wider: cut at top and bottom
        {3, 1000, 1000, 1, 0, 499, 3, 1},           // a sliver stays at least one pixel
        {640, 360, 0, 0, 0, 0, 640, 360},           // an output without a size: the whole picture
    };
    for (const Case& c : cases) {
        int32_t x, y, w, h;
        coverPart(c.pw, c.ph, c.ow, c.oh, &x, &y, &w, &h);
        EXPECT_EQ(x, c.x) << c.ow << "x" << c.oh;
        EXPECT_EQ(y, c.y) << c.ow << "x" << c.oh;
        EXPECT_EQ(w, c.w) << c.ow << "x" << c.oh;
        EXPECT_EQ(h, c.h) << c.ow << "x" << c.oh;
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + w, c.pw);
        EXPECT_LE(y + h, c.ph);
    }
}
