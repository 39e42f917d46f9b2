// Day clock and sky state: hours and phases both ways, the offset set by the hour keys, and
// sky states at dawn, noon, dusk and night against values worked out independently from the
// formulas with the library's own sine and power.
#include <gtest/gtest.h>
#include "world/day_clock.h"

TEST(DayClock, HoursAndPhases)
{
    struct Case { float hours, phase; } cases[] = {
        {6.0f, 0.0f},       {12.0f, 0.45f},     {18.0f, 0.9f},  // 18:00 still counts as day
        {18.5f, 0.9041667f}, {23.0f, 0.9416667f}, {-1.0f, 0.9416667f},
        {0.0f, 0.95f},      {24.0f, 0.95f},     {5.5f, 0.9958333f}, {30.0f, 0.0f}, {-18.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(phaseFromHour(c.hours), c.phase, 2e-6f) << c.hours;

    EXPECT_NEAR(hourFromPhase(0.45f), 12.0f, 1e-4f);
    EXPECT_NEAR(hourFromPhase(0.9f), 18.0f, 1e-4f);
    // 0.95 is midnight: 24 wrapped to 0, up to float rounding on either side of the wrap.
    float midnight = hourFromPhase(0.95f);
    EXPECT_TRUE(midnight < 1e-3f || midnight > 24.0f - 1e-3f) << midnight;
    for (float h = 0.25f; h < 24.0f; h += 0.5f) EXPECT_NEAR(hourFromPhase(phaseFromHour(h)), h, 2e-4f) << h;
}

TEST(DayClock, OffsetMakesThePhaseAtTheGivenTimeThatHour)
{
    struct Case { float hours, t; } cases[] = {{17.0f, 0.0f}, {17.0f, 300.0f}, {3.0f, 1000.0f}, {23.5f, 5555.0f}, {6.0f, 0.0f}};
    for (const Case& c : cases) {
        setClockHour(c.hours, c.t);
        EXPECT_NEAR(dayPhase(c.t), phaseFromHour(c.hours), 2e-5f) << c.hours << " at " << c.t;
        float later = dayPhase(c.t + 1200.0f);  // a whole day later
        EXPECT_NEAR(later, phaseFromHour(c.hours), 5e-5f);
        float p = dayPhase(c.t + 600.0f);
        EXPECT_GE(p, 0.0f);
        EXPECT_LT(p, 1.0f);
    }
    // Half a day after 06:00 of the clock (600 s) it is 0.5 in phase: past 18:00 into the night.
    setClockHour(6.0f, 0.0f);
    EXPECT_NEAR(dayPhase(600.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(dayPhase(1199.0f), 1199.0f / 1200.0f, 1e-6f);
    EXPECT_EQ(dayPhase(1200.0f), 0.0f);
}

struct SkyReference {
    float phase;
    float sunDir[3], sunCol[3], zenith[3], horizon[3], haze[3];
    float fogGround, stars, exposure, sunset, night, fireflies, mist;
};

// Worked out with double-precision sin and pow straight from the definitions.
static const SkyReference kSky[] = {
    {0.0f, {-0.642788f, 0.0f, -0.766044f}, {1.596831f, 0.574325f, 0.225681f}, {0.043765f, 0.075925f, 0.245171f},
     {1.05974f, 0.384649f, 0.157036f}, {0.610726f, 0.254841f, 0.14063f}, 0.0012f, 0, 1.020576f, 1, 0, 0, 0.65f},
    {0.02f, {-0.503065f, 0.03395f, -0.863582f}, {2.829315f, 1.224863f, 0.502877f}, {0.070575f, 0.119685f, 0.308795f},
     {1.042671f, 0.47937f, 0.247014f}, {0.681151f, 0.385233f, 0.257589f}, 0.001191f, 0, 1, 1, 0, 0, 0.640008f},
    {0.1f, {0.148993f, 0.265042f, -0.952656f}, {3.259289f, 2.580047f, 2.024715f}, {0.108142f, 0.223716f, 0.538578f},
     {0.695057f, 0.663716f, 0.716445f}, {0.554702f, 0.560711f, 0.610436f}, 0.000751f, 0, 1, 0, 0, 0, 0.472349f},
    {0.45f, {0.0f, 0.882948f, 0.469472f}, {3.3f, 3.15f, 2.9f}, {0.1f, 0.24f, 0.62f}, {0.52f, 0.68f, 0.92f},
     {0.4f, 0.52f, 0.7f}, 0.0004f, 0, 1, 0, 0, 0, 0.3f},
    {0.85f, {0.266519f, 0.110904f, -0.957428f}, {3.206311f, 1.838359f, 0.885695f}, {0.118738f, 0.202525f, 0.432623f},
     {0.922861f, 0.642525f, 0.451557f}, {0.756017f, 0.613689f, 0.493885f}, 0.000868f, 0, 1, 0.431304f, 0, 0, 0.3f},
    {0.905f, {0.642443f, -0.032758f, -0.765633f}, {0.009375f, 0.003245f, 0.001262f}, {0.031865f, 0.053729f, 0.169493f},
     {0.590182f, 0.233563f, 0.172542f}, {0.337973f, 0.153223f, 0.141694f}, 0.0009f, 0, 1.325416f, 0.956824f, 0, 0.057875f, 0.3f},
    // Midnight: 12 degrees down, full night, the moon's direction.
    {0.95f, {0.0f, 0.447214f, -0.894427f}, {0.12f, 0.15f, 0.24f}, {0.005f, 0.008f, 0.02f}, {0.009f, 0.011f, 0.022f},
     {0.012f, 0.016f, 0.032f}, 0.0009f, 1, 4, 0, 1, 1, 0.15f},
    {0.99f, {-0.641442f, -0.064675f, -0.764441f}, {0, 0, 0}, {0.025181f, 0.040362f, 0.111569f},
     {0.171345f, 0.113259f, 0.199276f}, {0.106276f, 0.081931f, 0.159517f}, 0.001162f, 0.038507f, 1.592759f, 0.666776f, 0,
     0.427281f, 0.60583f},
};

static void expectVec(Vec3 v, const float r[3], float tol, const char* what, float phase)
{
    EXPECT_NEAR(v.x, r[0], tol) << what << " at " << phase;
    EXPECT_NEAR(v.y, r[1], tol) << what << " at " << phase;
    EXPECT_NEAR(v.z, r[2], tol) << what << " at " << phase;
}

TEST(SkyState, ReferenceValues)
{
    setSunOverride(-999.0f, 0.0f);
    for (const SkyReference& r : kSky) {
        SkyState s = skyAtPhase(r.phase);
        expectVec(s.sunDir, r.sunDir, 2e-4f, "sunDir", r.phase);
        expectVec(s.sunCol, r.sunCol, 5e-4f, "sunCol", r.phase);
        expectVec(s.skyZenith, r.zenith, 2e-4f, "zenith", r.phase);
        expectVec(s.skyHorizon, r.horizon, 2e-4f, "horizon", r.phase);
        expectVec(s.haze, r.haze, 2e-4f, "haze", r.phase);
        EXPECT_NEAR(s.fog.z, r.fogGround, 1e-6f) << r.phase;
        EXPECT_NEAR(s.stars, r.stars, 2e-4f) << r.phase;
        EXPECT_NEAR(s.exposure, r.exposure, 2e-4f) << r.phase;
        EXPECT_NEAR(s.sunset, r.sunset, 2e-4f) << r.phase;
        EXPECT_NEAR(s.night, r.night, 2e-4f) << r.phase;
        EXPECT_NEAR(s.fireflies, r.fireflies, 2e-4f) << r.phase;
        EXPECT_NEAR(s.mist, r.mist, 2e-4f) << r.phase;
        float len = s.sunDir.x * s.sunDir.x + s.sunDir.y * s.sunDir.y + s.sunDir.z * s.sunDir.z;
        EXPECT_NEAR(len, 1.0f, 1e-5f);
        EXPECT_EQ(s.fog.y, 0.0011111111f);
        EXPECT_EQ(s.fog.w, 0.025f);
    }
}

TEST(SkyState, MoonTakesOverBeforeTheColoursFinishBlending)
{
    setSunOverride(-999.0f, 0.0f);
    // Elevation -6 degrees: y = asin(0.5) / pi = 1/6, phase 0.9 + 1/60.
    SkyState s = skyAtPhase(0.9f + 1.0f / 60.0f);
    // The moon at azimuth 50 y - 25 = -16.67 degrees: normalize(sin m, 0.5, -cos m).
    EXPECT_NEAR(s.sunDir.x, -0.256525f, 2e-4f);
    EXPECT_NEAR(s.sunDir.y, 0.447214f, 2e-4f);
    EXPECT_NEAR(s.sunDir.z, -0.856852f, 2e-4f);
    EXPECT_GT(s.night, 0.0f);
    EXPECT_LT(s.night, 1.0f);
    EXPECT_GT(s.exposure, 1.6f);
    EXPECT_LT(s.exposure, 4.0f);
}

TEST(SkyState, FixedSunHoldsAllDay)
{
    setSunOverride(20.0f, 0.0f);
    for (float p : {0.0f, 0.3f, 0.6f, 0.95f}) {
        SkyState s = skyAtPhase(p);
        EXPECT_NEAR(s.sunDir.x, 0.0f, 1e-6f);
        EXPECT_NEAR(s.sunDir.y, 0.342020f, 1e-5f);
        EXPECT_NEAR(s.sunDir.z, -0.939693f, 1e-5f);
        EXPECT_NEAR(s.mist, 0.3f, 1e-6f);  // no morning haze with a fixed sun
        EXPECT_EQ(s.night, 0.0f);
    }
    setSunOverride(-90.0f, 0.0f);  // -90 is off again
    EXPECT_NEAR(skyAtPhase(0.45f).sunDir.y, 0.882948f, 2e-4f);
}
