// The panorama's plane: monitors placed by their shared edges with the frame gap, physical sizes
// where they are plausible, and views that continue each other across every seam.
#include <gtest/gtest.h>
#include <math.h>
#include "app/monitor_layout.h"
#include "renderer/camera_matrices.h"

namespace {

const double P = 25.4 / 96.0;  // the nominal pitch, millimetres per pixel

void expectPlace(const PlaneRect& r, double left, double top, double width, double height, const char* what)
{
    EXPECT_NEAR(r.left, left, 1e-6) << what;
    EXPECT_NEAR(r.top, top, 1e-6) << what;
    EXPECT_NEAR(r.width, width, 1e-6) << what;
    EXPECT_NEAR(r.height, height, 1e-6) << what;
}

}  // namespace

TEST(MonitorLayout, MonitorsArePlacedByTheEdgesTheyShare)
{
    struct Case {
        const char* what;
        int32_t count;
        MonitorInfo monitors[3];
        float bezel;
        PlaneRect want[3];
    } cases[] = {
        {"three in a row", 3, {{0, 0, 1920, 1080, 0, 0, true}, {1920, 0, 1920, 1080, 0, 0, false}, {3840, 0, 1920, 1080, 0, 0, false}}, 0.0f,
         {{0, 0, 1920 * P, 1080 * P}, {1920 * P, 0, 1920 * P, 1080 * P}, {3840 * P, 0, 1920 * P, 1080 * P}}},
        {"frames of 12 mm between them", 3, {{0, 0, 1920, 1080, 0, 0, true}, {1920, 0, 1920, 1080, 0, 0, false}, {3840, 0, 1920, 1080, 0, 0, false}}, 12.0f,
         {{0, 0, 1920 * P, 1080 * P}, {1920 * P + 12, 0, 1920 * P, 1080 * P}, {3840 * P + 24, 0, 1920 * P, 1080 * P}}},
        // The primary in the middle, one on its left at negative desktop coordinates.
        {"primary in the middle", 3, {{0, 0, 1920, 1080, 0, 0, true}, {-1920, 0, 1920, 1080, 0, 0, false}, {1920, 0, 1920, 1080, 0, 0, false}}, 5.0f,
         {{0, 0, 1920 * P, 1080 * P}, {-1920 * P - 5, 0, 1920 * P, 1080 * P}, {1920 * P + 5, 0, 1920 * P, 1080 * P}}},
        // A portrait monitor whose top lies 420 pixels above its neighbours' (centres level).
        {"portrait between landscapes", 3, {{0, 420, 1920, 1080, 0, 0, true}, {1920, 0, 1080, 1920, 0, 0, false}, {3000, 420, 1920, 1080, 0, 0, false}}, 0.0f,
         {{0, 0, 1920 * P, 1080 * P}, {1920 * P, -420 * P, 1080 * P, 1920 * P}, {3000 * P, 0, 1920 * P, 1080 * P}}},
        // A 27-inch 4K monitor (0.155 mm pixels) beside a 24-inch 1080p one, tops level on the
        // desktop: each at its own size, touching, tops level.
        {"mixed sizes", 2, {{0, 0, 1920, 1080, 531, 299, true}, {1920, 0, 3840, 2160, 597, 336, false}}, 0.0f,
         {{0, 0, 1920 * (531.0 / 1920 + 299.0 / 1080) / 2, 1080 * (531.0 / 1920 + 299.0 / 1080) / 2}, {0, 0, 0, 0}}},
        {"one below another", 2, {{0, 0, 1920, 1080, 0, 0, true}, {0, 1080, 1920, 1080, 0, 0, false}}, 8.0f,
         {{0, 0, 1920 * P, 1080 * P}, {0, 1080 * P + 8, 1920 * P, 1080 * P}}},
    };
    for (const Case& c : cases) {
        PanoramaLayout L = panoramaLayout(c.monitors, c.count, c.bezel);
        ASSERT_EQ(L.count, c.count) << c.what;
        if (c.want[1].width == 0.0) {
            // The mixed case: the 4K monitor starts at the first one's right edge, level at the top.
            const PlaneRect& a = L.places[0];
            const PlaneRect& b = L.places[1];
            expectPlace(a, c.want[0].left, c.want[0].top, c.want[0].width, c.want[0].height, c.what);
            EXPECT_NEAR(b.left, a.left + a.width, 1e-6);
            EXPECT_NEAR(b.width, 3840 * (597.0 / 3840 + 336.0 / 2160) / 2, 1e-6);
            EXPECT_NEAR(b.top, a.top, 1e-6);
            continue;
        }
        for (int32_t i = 0; i < c.count; ++i)
            expectPlace(L.places[i], c.want[i].left, c.want[i].top, c.want[i].width, c.want[i].height, c.what);
    }
}

TEST(MonitorLayout, ImplausibleSizesFallBackToThePrimarysPitch)
{
    // Sizes of a projector (none), of a wrong shape, and of a plausible primary at 0.25 mm.
    MonitorInfo m[3] = {{0, 0, 1920, 1080, 480, 270, true}, {1920, 0, 1920, 1080, 0, 0, false}, {3840, 0, 1920, 1080, 160, 900, false}};
    PanoramaLayout L = panoramaLayout(m, 3, 0.0f);
    EXPECT_NEAR(L.pitch, 0.25, 1e-9);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(L.places[i].width, 480.0, 1e-6) << i;
        EXPECT_NEAR(L.places[i].left, 480.0 * i, 1e-6) << i;
    }
    // Without any size the nominal 96 per inch.
    MonitorInfo bare = {0, 0, 1280, 720, 0, 0, true};
    EXPECT_NEAR(panoramaLayout(&bare, 1, 0.0f).pitch, P, 1e-9);
}

TEST(MonitorLayout, ViewsContinueEachOtherAcrossTheSeams)
{
    MonitorInfo m[3] = {{0, 420, 1920, 1080, 0, 0, true}, {1920, 0, 1080, 1920, 0, 0, false}, {3000, 420, 1920, 1080, 0, 0, false}};
    for (float bezel : {0.0f, 20.0f}) {
        PanoramaLayout L = panoramaLayout(m, 3, bezel);
        ViewWindow whole = panoramaWholeView(L, 72.0f);
        ViewWindow v[3];
        for (int32_t i = 0; i < 3; ++i) v[i] = panoramaView(L, i, 72.0f);
        // One tangent per millimetre everywhere: a monitor's tangents span its size.
        double k = (whole.right - whole.left) / L.whole.width;
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR((v[i].right - v[i].left) / k, L.places[i].width, 1e-3) << i;
            EXPECT_NEAR((v[i].top - v[i].bottom) / k, L.places[i].height, 1e-3) << i;
            EXPECT_EQ(v[i].wholeLeft, whole.left);
            EXPECT_EQ(v[i].wholeTop, whole.top);
        }
        // The frame gap is a strip of the view that no monitor shows.
        EXPECT_NEAR((v[1].left - v[0].right) / k, bezel, 1e-3);
        EXPECT_NEAR((v[2].left - v[1].right) / k, bezel, 1e-3);
        // The portrait monitor spans the whole height, the others are centred on it.
        EXPECT_NEAR(v[1].top, whole.top, 1e-6);
        EXPECT_NEAR(v[1].bottom, whole.bottom, 1e-6);
        EXPECT_NEAR(v[0].top + v[0].bottom, 0.0f, 1e-6);
        // The whole is centred on the view direction and no wider than 2 tangents either side.
        EXPECT_NEAR(whole.left + whole.right, 0.0f, 1e-6);
        EXPECT_LE(whole.right, PANORAMA_WIDEST_TANGENT + 1e-6f);
    }
    // A single monitor of 16:9 is the ordinary view.
    MonitorInfo one = {0, 0, 1920, 1080, 0, 0, true};
    ViewWindow v = panoramaView(panoramaLayout(&one, 1, 10.0f), 0, 72.0f);
    float t = tanHalfFov(72.0f);
    EXPECT_NEAR(v.top, t, 1e-6f);
    EXPECT_NEAR(v.right, t * 16.0f / 9.0f, 1e-5f);
}

TEST(MonitorLayout, AWindowDrawsTheMonitorsItCovers)
{
    MonitorInfo m[3] = {{0, 0, 1920, 1080, 0, 0, true}, {1920, 0, 1920, 1080, 0, 0, false}, {3840, 0, 1920, 1080, 0, 0, false}};
    PanoramaLayout L = panoramaLayout(m, 3, 0.0f);
    int32_t found[4];
    EXPECT_EQ(monitorsUnder(L, 0, 0, 5760, 1080, found, 4), 3);
    ASSERT_EQ(monitorsUnder(L, 1920, 0, 1920, 1080, found, 4), 1);
    EXPECT_EQ(found[0], 1);
    EXPECT_EQ(monitorsUnder(L, 6000, 0, 100, 100, found, 4), 0);
    int32_t w = 0, h = 0;
    panoramaPixels(panoramaLayout(m, 3, 10.0f), &w, &h);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(w, (int32_t)(5760 + 20.0 / P + 0.5));
}
