
// ---- River, valley, canyon and lake profile: twins of world/river_profile.cpp. ----
const vec3 RIV_A = vec3(700.0, 240.0, 55.0);
const vec3 RIV_K = vec3(1.0 / 1150.0, 1.0 / 380.0, 1.0 / 95.0);
const vec3 VAL_K = vec3(1.0 / 1700.0, 1.0 / 730.0, 1.0 / 600.0);
const float CANYON_K = 1.0 / 1500.0;
const float LAKE_K = 1.0 / 1900.0;
const float CANYON_DEPTH = 150.0;

float canyon(float z) { return smoothstep(0.65, 0.85, sin(z * CANYON_K + uRivPhB.z)); }

float lake(float z) { return smoothstep(0.75, 0.9, sin(z * LAKE_K + uRivPhB.w)) * (1.0 - canyon(z)); }

float riverX(float z)
{
    return RIV_A.x * sin(z * RIV_K.x + uRivPhA.x) + RIV_A.y * sin(z * RIV_K.y + uRivPhA.y) +
           RIV_A.z * sin(z * RIV_K.z + uRivPhA.z) + canyon(z) * 55.0 * sin(11.0 * (z * CANYON_K + uRivPhB.z));
}

float riverDX(float z)
{
    return (700.0 / 1150.0) * cos(z * RIV_K.x + uRivPhA.x) + (240.0 / 380.0) * cos(z * RIV_K.y + uRivPhA.y) +
           (55.0 / 95.0) * cos(z * RIV_K.z + uRivPhA.z) +
           canyon(z) * (55.0 * 11.0 / 1500.0) * cos(11.0 * (z * CANYON_K + uRivPhB.z));
}

float riverW(float z) { return 8.0 + 7.0 * (0.5 + 0.5 * sin(z * VAL_K.z + uRivPhB.y)) + 150.0 * lake(z); }

float valleyOpenW(float z)
{
    float a = 0.5 + 0.5 * sin(z * VAL_K.x + uRivPhA.w);
    float b = 0.5 + 0.5 * sin(z * VAL_K.y + uRivPhB.x);
    return max(35.0 + 140.0 * a * a + 30.0 * b, riverW(z) + 40.0);
}

float canyonFloor(float z)
{
    float a = z * CANYON_K + uRivPhB.z;
    float w = clamp(0.5 + 0.5 * (0.65 * sin(7.0 * a) + 0.35 * sin(17.0 * a + 1.0)), 0.0, 1.0);
    return 7.0 + 65.0 * w * w;
}

float riverDist(vec2 p, float lk)
{
    float dx = riverDX(p.y);
    float d = abs(p.x - riverX(p.y)) / sqrt(1.0 + dx * dx) + 3.0 * octave(p, 7, uSeed + 199u).x;
    if (lk > 0.0) d += 25.0 * lk * octave(p, 4, uSeed + 401u).x;
    return d;
}

// Depth of the river water at p, or -1 outside the river (shader only).
float waterDepth(vec2 p)
{
    float lk = lake(p.y);
    float d = riverDist(p, lk);
    float rw = riverW(p.y);
    if (d >= rw) return -1.0;
    float r = d / rw;
    return (3.2 + 6.0 * lk) * (1.0 - r * r);
}

// Bounds in x of the river's water between z0 and z1 (z0 < z1): the banks' x at nine z from z0
// to z1, widened by how far a bank can bend away between two of them. A bank lies at most its
// noise's reach (6 m, and 50 m more times the lake weight) beyond the water's half-width, taken
// across the river's slanting line; its second derivative in z stays below RIVER_BANK_BEND.
const float RIVER_BANK_BEND = 0.5;  // 1/m: the meanders' and the width's bends, with room to spare
vec2 riverSpan(float z0, float z1)
{
    float step = (z1 - z0) / 8.0;
    float lo = 1e30, hi = -1e30;
    for (int i = 0; i <= 8; i++) {
        float z = z0 + step * float(i);
        float dx = riverDX(z);
        float reach = (riverW(z) + 6.0 + 50.0 * lake(z)) * sqrt(1.0 + dx * dx);
        float x = riverX(z);
        lo = min(lo, x - reach);
        hi = max(hi, x + reach);
    }
    float bend = RIVER_BANK_BEND * step * step / 8.0 + 0.5;
    return vec2(lo - bend, hi + bend);
}
