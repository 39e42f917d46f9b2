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
