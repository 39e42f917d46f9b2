// River, valley, canyon and lake profile (processor side); the shader twins are in
// shaders/prelude/20_river.glsl. The phases live in gWorld and absorb the origin's z block.
#include "world/river_profile.h"
#include "world/noise.h"
#include "world/world_origin.h"

// Radians per metre of phase i, in double for the origin shift.
static const double PHASE_K[8] = {1.0 / 1150.0, 1.0 / 380.0, 1.0 / 95.0, 1.0 / 1700.0,
                                  1.0 / 730.0,  1.0 / 600.0, 1.0 / 1500.0, 1.0 / 1900.0};

// The factor is 2 pi / 65536, so the low 16 bits of the hash give an angle in [0, 2 pi). It
// depends on the seed and i alone, not on the origin.
static double rawPhase(int32_t i)
{
    uint32_t h = hashCell((int32_t)gWorld.seed, i, 77u);
    return (double)(h & 0xffffu) * 9.587379924285257e-05;
}

double riverPhaseBase(int32_t i)
{
    double x = rawPhase(i);
    // Shifted so that the flight starts on an open river: near world z = 0 neither the canyon
    // sine (about -0.93) nor the lake sine (about 0.2) reaches its threshold.
    if (i == 6) return 5.1 - 0.05 * x;
    if (i == 7) return 0.22 - 0.05 * x;
    return x;
}

// The whole sum is formed and reduced in double; the cast to float comes last, so a large bz costs
// no precision. Taking the floor also brings negative phases, from a negative bz or from phase 7,
// up into the range.
void computeRiverPhases(int64_t bz, float out[8])
{
    for (int32_t i = 0; i < 8; ++i) {
        double phase = riverPhaseBase(i) + (double)bz * BLOCK * PHASE_K[i];
        phase -= (double)floorToInt64(phase / TWO_PI_D) * TWO_PI_D;
        out[i] = (float)phase;
    }
}

void riverPhaseTable(float outA[4], float outB[4])
{
    for (int32_t i = 0; i < 4; ++i) {
        outA[i] = gWorld.riverPhases[i];
        outB[i] = gWorld.riverPhases[4 + i];
    }
}

// A smoothstep of the canyon sine from 0.65 to 0.85: a sine of 0.75 gives t = 0.5 and a weight of
// 0.5.
float canyon(float z)
{
    float s = sinApprox(z * CANYON_K + gWorld.riverPhases[6]);
    float t = clampf((s - 0.65f) * 4.999999f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float lake(float z)
{
    return smoothstep(0.75f, 0.9f, sinApprox(z * LAKE_K + gWorld.riverPhases[7])) * (1.0f - canyon(z));
}

float riverX(float z)
{
    const float* ph = gWorld.riverPhases;
    return 700.0f * sinApprox(z * RIV_K_X + ph[0]) + 240.0f * sinApprox(z * RIV_K_Y + ph[1]) +
           55.0f * sinApprox(z * RIV_K_Z + ph[2]) + canyon(z) * 55.0f * sinApprox(11.0f * (z * CANYON_K + ph[6]));
}

float riverDX(float z)
{
    const float* ph = gWorld.riverPhases;
    return (700.0f / 1150.0f) * cosApprox(z * RIV_K_X + ph[0]) + (240.0f / 380.0f) * cosApprox(z * RIV_K_Y + ph[1]) +
           (55.0f / 95.0f) * cosApprox(z * RIV_K_Z + ph[2]) +
           canyon(z) * (55.0f * 11.0f / 1500.0f) * cosApprox(11.0f * (z * CANYON_K + ph[6]));
}

float riverW(float z)
{
    return 8.0f + 7.0f * (0.5f + 0.5f * sinApprox(z * VAL_K_Z + gWorld.riverPhases[5])) + 150.0f * lake(z);
}

// The lower bound leaves at least 40 m of floor beside the water, even where a river lake widens
// it.
float valleyOpenW(float z)
{
    float a = 0.5f + 0.5f * sinApprox(z * VAL_K_X + gWorld.riverPhases[3]);
    float b = 0.5f + 0.5f * sinApprox(z * VAL_K_Y + gWorld.riverPhases[4]);
    return maxf(35.0f + 140.0f * a * a + 30.0f * b, riverW(z) + 40.0f);
}

float canyonFloor(float z)
{
    float a = z * CANYON_K + gWorld.riverPhases[6];
    float w = clampf(0.5f + 0.5f * (0.65f * sinApprox(7.0f * a) + 0.35f * sinApprox(17.0f * a + 1.0f)), 0.0f, 1.0f);
    return 7.0f + 65.0f * w * w;
}

// Dividing by the slope factor turns the offset in x into an approximate perpendicular distance:
// with dx = 0.75 the factor is 1.25, so 50 m across becomes 40 m. The noise terms can push the
// result below zero near the centre line.
float riverDist(Vec2 p, float lk)
{
    float dx = riverDX(p.y);
    float d = absf(p.x - riverX(p.y)) / sqrtf32(1.0f + dx * dx) + 3.0f * octave(p, 7, gWorld.seed + 199u).x;
    if (lk > 0.0f) d += 25.0f * lk * octave(p, 4, gWorld.seed + 401u).x;
    return d;
}

Vec2 riverSpan(float z0, float z1)
{
    float step = (z1 - z0) / 8.0f;
    float lo = 1e30f, hi = -1e30f;
    for (int32_t i = 0; i <= 8; i++) {
        float z = z0 + step * (float)i;
        float dx = riverDX(z);
        // The allowance of 6 + 50 lake is twice the noise amplitudes in riverDist, and the root
        // turns perpendicular distance back into an offset in x.
        float reach = (riverW(z) + 6.0f + 50.0f * lake(z)) * sqrtf32(1.0f + dx * dx);
        float x = riverX(z);
        lo = minf(lo, x - reach);
        hi = maxf(hi, x + reach);
    }
    // Between two samples a curve strays from its chord by at most its second derivative times
    // step squared / 8. A span of 16 m has steps of 2 m, which gives 0.25 + 0.5 = 0.75 m.
    float bend = RIVER_BANK_BEND * step * step / 8.0f + 0.5f;
    return vec2(lo - bend, hi + bend);
}

float valleyFloorW(float z)
{
    float W = valleyOpenW(z);
    return W + (riverW(z) + canyonFloor(z) - W) * canyon(z);
}

float riverXBig(float z) { return 700.0f * sinApprox(z * RIV_K_X + gWorld.riverPhases[0]); }

float riverXCoarse(float z) { return riverXBig(z) + 240.0f * sinApprox(z * RIV_K_Y + gWorld.riverPhases[1]); }

float flightLineX(float z)
{
    float c = canyon(z);
    float W = valleyOpenW(z);
    float rw = riverW(z);
    float cf = canyonFloor(z);
    float sW = smoothstep(40.0f, 130.0f, W);
    float sC = 0.6f * smoothstep(20.0f, 60.0f, cf);
    // The part of the small and canyon meanders that may be cut where the floor is wide.
    float v = 55.0f * mix(sW, sC, c) *
              (sinApprox(z * RIV_K_Z + gWorld.riverPhases[2]) + c * sinApprox(11.0f * (z * CANYON_K + gWorld.riverPhases[6])));
    // In a narrow canyon rw + cf - 20 can fall below zero (8 + 7 - 20 = -5), so the lower bound
    // keeps the division below valid.
    float room = maxf(mix(W - 25.0f, rw + cf - 20.0f, c), 0.5f);
    float r = v / room;
    // The cut grows with v but stays smaller than room: v = 30 with room = 40 gives r = 0.75 and a
    // cut of 24 m.
    return riverX(z) - v / sqrtf32(1.0f + r * r);
}

int64_t canyonIndex(double worldZ)
{
    // Must match phase 6 in riverPhaseBase, or the numbering drifts away from the canyons.
    // Subtracting pi / 2 and adding 0.5 centres each period on the peak of the canyon sine, so a
    // canyon is not split between two numbers; world z = 0 falls in period 1.
    double base = 5.1 - 0.05 * rawPhase(6);
    return floorToInt64((base + worldZ / 1500.0 - 1.5707963267948966) / TWO_PI_D + 0.5);
}
