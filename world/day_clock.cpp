// Day phase, clock hours and the sky state of a phase. Sine, exponential and logarithm are the
// polynomial forms, so the sun elevation that the route planner reads is the same in every build.
#include "world/day_clock.h"

static float gPhaseOffset;
static bool gSunFixed;
static float gSunElevation, gSunAzimuth;  // degrees

static const float DEG = 0.017453292f;  // radians per degree

static float fraction(float v) { return v - floorApprox(v); }

float dayPhase(float simTime)
{
    float p = fraction(simTime / 1200.0f + gPhaseOffset);
    return p < 0.0f ? p + 1.0f : (p >= 1.0f ? 0.0f : p);
}

float phaseFromHour(float hours)
{
    float h = hours - 24.0f * floorApprox(hours / 24.0f);
    if (h >= 24.0f) h = 0.0f;
    if (h >= 6.0f && h <= 18.0f) return (h - 6.0f) * 0.075f;
    float sinceDusk = h + 6.0f;  // 6..30 hours, wrapped into the night's 12 hours
    if (sinceDusk >= 24.0f) sinceDusk -= 24.0f;
    return sinceDusk / 120.0f + 0.9f;
}

float hourFromPhase(float phase)
{
    if (phase < 0.9f) return 6.0f + 13.333334f * phase;
    float h = 18.0f + 120.0f * (phase - 0.9f);
    return h >= 24.0f ? h - 24.0f : h;
}

void setClockHour(float hours, float simTime) { gPhaseOffset = phaseFromHour(hours) - simTime / 1200.0f; }

void setSunOverride(float elevationDeg, float azimuthDeg)
{
    gSunFixed = elevationDeg > -90.0f;
    gSunElevation = elevationDeg;
    gSunAzimuth = azimuthDeg;
}

// Natural logarithm of a positive normal float: the exponent from the bits, the mantissa
// (scaled into [0.707, 1.414)) through the atanh series, which converges fast there.
static float lnApprox(float x)
{
    if (!(x >= 1.1754944e-38f)) return -87.33655f;  // zero, denormal or not a number: the smallest normal's
    union {
        float f;
        uint32_t u;
    } v;
    v.f = x;
    int32_t e = (int32_t)((v.u >> 23) & 255u) - 127;
    v.u = (v.u & 0x007fffffu) | 0x3f800000u;
    float m = v.f;
    if (m > 1.4142135f) {
        m *= 0.5f;
        e += 1;
    }
    float t = (m - 1.0f) / (m + 1.0f);
    float s = t * t;
    float series = 2.0f * t * (1.0f + s * (0.33333334f + s * (0.2f + s * (0.14285715f + s * 0.11111111f))));
    return series + (float)e * 0.6931472f;
}

// Smoothstep of the clamped value.
static float ss(float v)
{
    float c = clampf(v, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

static Vec3 mix3(Vec3 p, Vec3 q, float f) { return vec3(p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f); }

static Vec3 unit3(Vec3 v)
{
    float l = sqrtf32(v.x * v.x + v.y * v.y + v.z * v.z);
    return vec3(v.x / l, v.y / l, v.z / l);
}

SkyState skyAtPhase(float x)
{
    float a, u, t;  // sun elevation and azimuth in degrees, morning haze factor
    Vec3 moon;
    if (x < 0.9f) {
        float D = sinApprox(x * PI_F / 0.9f);
        a = D > 0.0f ? 62.0f * exp2Approx(1.8755034f * lnApprox(D)) : 0.0f;
        u = 488.88892f * x - 40.0f;
        t = 1.0f - ss(x / 0.198f);
        moon = unit3(vec3(0.35f, 0.5f, -0.8f));
    } else {
        float y = (x - 0.9f) * 10.0f;
        a = -12.0f * sinApprox(PI_F * y);
        u = y < 0.5f ? 40.0f : -40.0f;
        t = ss((y - 0.55f) / 0.45f);
        float m = (50.0f * y - 25.0f) * DEG;
        moon = unit3(vec3(sinApprox(m), 0.5f, -cosApprox(m)));
    }
    if (gSunFixed) {
        a = gSunElevation;
        u = gSunAzimuth;
        t = 0.0f;
    }

    SkyState s;
    float ar = a * DEG, ur = u * DEG;
    float ca = cosApprox(ar), sa = sinApprox(ar), cu = cosApprox(ur), su = sinApprox(ur);
    s.sunDir = a > -4.0f ? vec3(su * ca, sa, -cu * ca) : moon;
    s.glowDir = vec2(su, -cu);

    float H = 1.0f - ss((a - 3.0f) / 22.0f);  // low sun
    float J = 1.0f - ss((a + 1.0f) / 7.0f);   // sun down
    float Y = ss((0.5f - a) / 4.5f);          // twilight
    float M = ss((-4.0f - a) / 6.0f);         // night
    float N = ss((a + 2.0f) / 3.5f);          // sun up

    Vec3 day = vec3(mix(3.3f - 0.1f * H, 2.6f, J), mix(3.15f - 1.4f * H, 0.9f, J), mix(2.9f - 2.15f * H, 0.35f, J));
    s.sunCol = vec3(N * day.x + M * 0.12f, N * day.y + M * 0.15f, N * day.z + M * 0.24f);
    s.skyZenith = mix3(mix3(mix3(vec3(0.1f + 0.02f * H, 0.24f - 0.04f * H, 0.62f - 0.2f * H), vec3(0.04f, 0.07f, 0.24f), J),
                            vec3(0.025f, 0.04f, 0.11f), Y),
                       vec3(0.005f, 0.008f, 0.02f), M);
    s.skyHorizon = mix3(mix3(mix3(vec3(0.52f + 0.43f * H, 0.68f - 0.04f * H, 0.92f - 0.5f * H), vec3(1.1f, 0.38f, 0.14f), J),
                             vec3(0.16f, 0.11f, 0.2f), Y),
                        vec3(0.009f, 0.011f, 0.022f), M);
    s.haze = mix3(mix3(mix3(vec3(0.4f + 0.38f * H, 0.52f + 0.1f * H, 0.7f - 0.22f * H), vec3(0.62f, 0.24f, 0.12f), J),
                       vec3(0.1f, 0.08f, 0.16f), Y),
                  vec3(0.012f, 0.016f, 0.032f), M);
    s.fog = Vec4{0.00011f - 0.00005f * J, 0.0011111111f, 0.0004f + 0.0005f * H + 0.0003f * t, 0.025f};
    s.stars = ss((-3.0f - a) / 6.0f);
    s.exposure = mix(1.0f + 0.6f * Y, 4.0f, M);
    s.sunset = ss((a + 8.0f) / 7.0f) * ss((10.0f - a) / 8.0f);
    s.night = M;
    s.fireflies = ss((-1.0f - a) / 6.0f);
    s.mist = (0.3f + 0.35f * t) * (1.0f - 0.5f * M);
    return s;
}

SkyState skyState(float simTime) { return skyAtPhase(dayPhase(simTime)); }
