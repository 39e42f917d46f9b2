// The processor's own rounding, sine, arctangent and exponential: reference points, clamps and
// accuracy against the C library (which the program itself never calls).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include "base/math_approx.h"
#include "base/small_math.h"

static uint32_t bitsOf(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

TEST(MathApprox, RoundEvenAndFloor)
{
    struct Case { float x, even, floor; } cases[] = {
        {0.5f, 0.0f, 0.0f},       {1.5f, 2.0f, 1.0f},        {2.5f, 2.0f, 2.0f},
        {-0.5f, -0.0f, -1.0f},    {-1.5f, -2.0f, -2.0f},     {-2.5f, -2.0f, -3.0f},
        {2.4999998f, 2.0f, 2.0f}, {-3.0f, -3.0f, -3.0f},     {7.0f, 7.0f, 7.0f},
        // Between 2^22 and 2^23 floats still have halves.
        {4194304.5f, 4194304.0f, 4194304.0f}, {4194305.5f, 4194306.0f, 4194305.0f},
        {-4194304.5f, -4194304.0f, -4194305.0f}, {8388607.5f, 8388608.0f, 8388607.0f},
        {16777216.0f, 16777216.0f, 16777216.0f}, {-1e30f, -1e30f, -1e30f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitsOf(roundEven(c.x)), bitsOf(c.even)) << c.x;
        EXPECT_EQ(roundEven(c.x), rintf(c.x)) << c.x;
        EXPECT_EQ(floorApprox(c.x), c.floor) << c.x;
    }
    struct DCase { double x; int64_t floor; } dcases[] = {
        {0.0, 0}, {-0.25, -1}, {1.9999999, 1}, {-8192.0, -8192}, {1.5e12 + 0.5, 1500000000000}, {-7.5e15, -7500000000000000},
    };
    for (const DCase& c : dcases) EXPECT_EQ(floorToInt64(c.x), c.floor) << c.x;
}

TEST(MathApprox, SineAtReferencePointsAndPeriods)
{
    EXPECT_EQ(sinApprox(0.0f), 0.0f);
    // Within two float steps below 1.
    EXPECT_NEAR(sinApprox(1.5707964f), 1.0f, 1.2e-7f);
    EXPECT_NEAR(sinApprox(-1.5707964f), -1.0f, 1.2e-7f);
    EXPECT_NEAR(cosApprox(0.0f), 1.0f, 1.2e-7f);
    float worst = 0.0f;
    for (float x = -300.0f; x < 300.0f; x += 0.0137f) {
        worst = fmaxf(worst, fabsf(sinApprox(x) - (float)sin((double)x)));
        // Whole turns are removed first, so the result repeats to the rounding of that step.
        EXPECT_NEAR(sinApprox(x + 6.2831855f), sinApprox(x), 4e-5f) << x;
    }
    // The argument itself carries float rounding of up to 1.5e-5 at |x| = 300.
    EXPECT_LT(worst, 3e-5f);
    float small = 0.0f;
    for (float x = -7.0f; x < 7.0f; x += 0.001f) small = fmaxf(small, fabsf(sinApprox(x) - (float)sin((double)x)));
    EXPECT_LT(small, 1e-6f);
}

TEST(MathApprox, ArctangentQuadrantsAndAccuracy)
{
    struct Case { float y, x, angle; } cases[] = {
        {0, 0, 0}, {0, -1, 3.1415927f}, {1, 0, 1.5707964f}, {-1, 0, -1.5707964f}, {0, 1, 0},
        {1, 1, 0.7853982f}, {1, -1, 2.3561945f}, {-1, -1, -2.3561945f}, {-0.0f, -1, 3.1415927f},
    };
    for (const Case& c : cases) EXPECT_NEAR(atan2Approx(c.y, c.x), c.angle, 2e-5f) << c.y << "," << c.x;
    EXPECT_EQ(atan2Approx(0.0f, 0.0f), 0.0f);
    float worst = 0.0f;
    for (float t = -50.0f; t < 50.0f; t += 0.003f) worst = fmaxf(worst, fabsf(atanApprox(t) - (float)atan((double)t)));
    EXPECT_LT(worst, 2.5e-5f);
    EXPECT_EQ(atanApprox(-2.0f), -atanApprox(2.0f));
}

TEST(MathApprox, ExponentialClampsAndAccuracy)
{
    EXPECT_EQ(exp2Approx(200.0f), ldexpf(1.0f, 127));
    EXPECT_EQ(exp2Approx(-200.0f), ldexpf(1.0f, -126));
    EXPECT_EQ(exp2Approx(NAN), ldexpf(1.0f, -126));
    EXPECT_EQ(exp2Approx(INFINITY), ldexpf(1.0f, 127));
    for (int n = -126; n <= 127; ++n) EXPECT_EQ(exp2Approx((float)n), ldexpf(1.0f, n)) << n;
    float worst = 0.0f;
    for (float x = -30.0f; x < 30.0f; x += 0.0071f)
        worst = fmaxf(worst, fabsf(exp2Approx(x) / (float)exp2((double)x) - 1.0f));
    // The sixth-degree series leaves about 1e-5 at the top of each octave.
    EXPECT_LT(worst, 1e-5f);
    float worstE = 0.0f;
    for (float x = -20.0f; x < 20.0f; x += 0.0071f)
        worstE = fmaxf(worstE, fabsf(expApprox(x) / (float)exp((double)x) - 1.0f));
    EXPECT_LT(worstE, 1.2e-5f);
}

// Both angle wraps land in (-pi, pi] on the same angle, also many turns out and at the edges;
// only the flight's turns what is not finite into 0.
TEST(SmallMath, AngleWrapsStayInOneTurnOnTheSameAngle)
{
    const float inputs[] = {0.0f, 1.0f, -1.0f, 3.1415927f, -3.1415927f, 3.2f, -3.2f, 6.2831855f, 9.5f, -9.5f,
                            100.25f, -1000.75f, 12345.5f};
    for (float a : inputs) {
        for (float w : {wrapAngle(a), wrapAngleNearest(a)}) {
            EXPECT_GT(w, -3.1415927f) << a;
            EXPECT_LE(w, 3.1415927f) << a;
            double turns = ((double)a - (double)w) / (2.0 * M_PI);
            EXPECT_NEAR(turns, round(turns), 1e-6 * (1.0 + fabs((double)a))) << a;
        }
    }
    EXPECT_EQ(wrapAngle(NAN), 0.0f);
    EXPECT_EQ(wrapAngle(INFINITY), 0.0f);
}
