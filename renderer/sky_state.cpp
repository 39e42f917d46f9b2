// Sun and moon, sky colours, fog and the other sky factors from the day phase.
#include "renderer/sky_state.h"
#include "app/launch_options.h"
#include "renderer/day_clock.h"


// Turns a day phase into sun elevation and azimuth in degrees, then derives the colours and
// factors from the elevation through overlapping smooth ramps. The first nine tenths of the phase
// are day and the last tenth night, and the sun's path joins up at both ends. Nothing is kept
// between calls, but a sun elevation in gOptions replaces the computed position.
extern LaunchOptions gOptions;

static const float kPi = 3.14159265f;
static const float kDeg = kPi / 180.0f;

static float ss(float v)
{
    float c = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return c * c * (3.0f - 2.0f * c);
}

static Vec3 v3(float x, float y, float z) { return Vec3{x, y, z}; }
static Vec3 mix3(Vec3 p, Vec3 q, float f) { return v3(p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f); }
static Vec3 norm3(Vec3 v)
{
    float l = __builtin_sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return v3(v.x / l, v.y / l, v.z / l);
}

SkyState skyStateForPhase(float x)
{
    float a, u, t;
    Vec3 moon;
    if (x < 0.9f) {
        float D = __builtin_sinf(x * kPi / 0.9f);
        // The guard keeps powf from a negative base, which would give NaN if rounding pushes the
        // sine below zero near 0.9. The peak is 62 degrees at x = 0.45.
        a = D > 0.0f ? 62.0f * __builtin_powf(D, 1.3f) : 0.0f;
        u = 488.88892f * x - 40.0f;
        t = 1.0f - ss(x / 0.198f);
        moon = norm3(v3(0.35f, 0.5f, -0.8f));
    } else {
        float y = (x - 0.9f) * 10.0f;
        a = -12.0f * __builtin_sinf(kPi * y);
        // The azimuth jumps at y = 0.5, where a is -12 and sunset is 0, so glowDir turns while the
        // glow is off.
        u = y < 0.5f ? 40.0f : -40.0f;
        t = ss((y - 0.55f) / 0.45f);
        float m = (50.0f * y - 25.0f) * kDeg;
        moon = norm3(v3(__builtin_sinf(m), 0.5f, -__builtin_cosf(m)));
    }
    if (gOptions.sunElevation > -90.0f) {
        a = gOptions.sunElevation;
        u = gOptions.sunAzimuth;
        t = 0.0f;
    }
    SkyState s = {};
    float ar = a * kDeg, ur = u * kDeg;
    // The change from sun to moon falls where sunCol is black: N is 0 from -2 degrees down, M is 0
    // from -4 up.
    s.sunDir = a > -4.0f ? v3(__builtin_sinf(ur) * __builtin_cosf(ar), __builtin_sinf(ar), -__builtin_cosf(ur) * __builtin_cosf(ar)) : moon;
    s.glowDir = Vec2{__builtin_sinf(ur), -__builtin_cosf(ur)};

    // At a = 14, H is 0.5, N is 1 and J, Y and M are 0, so sunCol is (3.25, 2.45, 1.825).
    float H = 1.0f - ss((a - 3.0f) / 22.0f);
    float J = 1.0f - ss((a + 1.0f) / 7.0f);
    float Y = ss((0.5f - a) / 4.5f);
    float M = ss((-4.0f - a) / 6.0f);
    float N = ss((a + 2.0f) / 3.5f);

    auto mixf = [](float p, float q, float f) { return p + (q - p) * f; };
    s.sunCol = v3(N * mixf(3.3f - 0.1f * H, 2.6f, J) + M * 0.12f, N * mixf(3.15f - 1.4f * H, 0.9f, J) + M * 0.15f,
                  N * mixf(2.9f - 2.15f * H, 0.35f, J) + M * 0.24f);
    s.skyZenith = mix3(mix3(mix3(v3(0.1f + 0.02f * H, 0.24f - 0.04f * H, 0.62f - 0.2f * H), v3(0.04f, 0.07f, 0.24f), J),
                            v3(0.025f, 0.04f, 0.11f), Y),
                       v3(0.005f, 0.008f, 0.02f), M);
    s.skyHorizon = mix3(mix3(mix3(v3(0.52f + 0.43f * H, 0.68f - 0.04f * H, 0.92f - 0.5f * H), v3(1.1f, 0.38f, 0.14f), J),
                             v3(0.16f, 0.11f, 0.2f), Y),
                        v3(0.009f, 0.011f, 0.022f), M);
    s.haze = mix3(mix3(mix3(v3(0.4f + 0.38f * H, 0.52f + 0.1f * H, 0.7f - 0.22f * H), v3(0.62f, 0.24f, 0.12f), J),
                       v3(0.1f, 0.08f, 0.16f), Y),
                  v3(0.012f, 0.016f, 0.032f), M);
    s.fog = Vec4{0.00011f - 0.00005f * J, 0.0011111111f, 0.0004f + 0.0005f * H + 0.0003f * t, 0.025f};
    s.stars = ss((-3.0f - a) / 6.0f);
    s.exposure = mixf(1.0f + 0.6f * Y, 4.0f, M);
    // A rising ramp times a falling one: 0 at -8 and 10 degrees, full from -1 to 2.
    s.sunset = ss((a + 8.0f) / 7.0f) * ss((10.0f - a) / 8.0f);
    s.night = M;
    s.fireflies = ss((-1.0f - a) / 6.0f);
    s.mist = (0.3f + 0.35f * t) * (1.0f - 0.5f * M);
    return s;
}

SkyState skyState(double simTime) { return skyStateForPhase(dayPhase(simTime)); }
