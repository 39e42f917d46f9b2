
// ---- Side valleys: twins of world/side_valleys.cpp, plus the rill lookup sideStream. ----
const float SV_SPACING = 2600.0;
const float SV_STEP_W = 6.0;

// The processor's record calls the first field `active`, a reserved word here.
struct SideValley {
    bool isActive;
    vec2 start;
    vec2 d;
    float L;
    float wf;
    float grad;
    float ph;
    float stp;
    float L2;
};

// Floor division by a positive divisor without dividing a negative number.
int floorDivPos(int a, int b) { return a >= 0 ? a / b : -1 - (-1 - a) / b; }

SideValley sideValley(int k)
{
    SideValley v = SideValley(false, vec2(0.0), vec2(0.0), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    uint seed = uSeed + 500u;
    uint h = hashCell(ivec2(k, 0), seed);
    // The mouth's local z from whole metres in integers (their wrapping difference is exact)
    // plus the fraction: no world coordinate is rounded to single precision.
    float z = float(k * 2600 - uOriginBlk.y * BLOCK) + (0.25 + 0.5 * svRnd(h, 8)) * SV_SPACING;
    v.isActive = svRnd(h, 0) < 0.75 && canyon(z) < 0.05 && lake(z) < 0.05;
    if (!v.isActive) return v;
    uint h2 = hashCell(ivec2(k, 1), seed);
    uint h3 = hashCell(ivec2(k, 2), seed);
    float s = svRnd(h, 16) < 0.5 ? -1.0 : 1.0;
    v.d = normalize(vec2(s, (svRnd(h, 24) - 0.5) * 0.9));
    v.start = vec2(riverX(z), z);
    v.L = 1500.0 + 1500.0 * svRnd(h2, 0);
    v.wf = 25.0 + 25.0 * svRnd(h2, 8);
    v.grad = 0.045 + 0.03 * svRnd(h2, 16);
    v.ph = svRnd(h2, 24) * 6.28;
    if (svRnd(h3, 0) < 0.8) {
        v.stp = 35.0 + 55.0 * svRnd(h3, 8);
        v.L2 = 300.0 + 300.0 * svRnd(h3, 16);
    }
    return v;
}

float svSide(float x)
{
    float a = clamp(x + 20.0, 0.0, 40.0);
    return x > 20.0 ? x : a * a / 80.0;
}

float svRill(float e) { return 1.2 * (1.0 - smoothstep(0.0, 3.5, e)); }

float svJag(float c, float ph)
{
    return (10.0 * (sin(0.045 * c + ph) - sin(ph)) + 5.0 * (sin(0.12 * c + 2.0 * ph) - sin(2.0 * ph))) *
           smoothstep(5.0, 25.0, abs(c));
}

bool svInRill(float t, float L, float stp, float L2)
{
    return (t > 0.0 && t < L) || (stp > 0.0 && t > L + SV_STEP_W && t < L + L2);
}

float svFloor(float t, float L, float grad, float stp, float L2, float c, float wf, float ph)
{
    float h = 1.6 + grad * max(t, 0.0) + 3.0 * max(-t, 0.0);
    float u = t - L;
    if (stp <= 0.0) return u <= 0.0 ? h : h + 0.9 * u;
    if (u < -30.0) return h;
    u -= svJag(c, ph);
    if (u <= 0.0) return h;
    float taper = 1.0 - smoothstep(wf + 15.0, wf + 15.0 + max(80.0, 2.0 * stp), abs(c));
    return h + stp * taper * smoothstep(0.0, SV_STEP_W, u) + 0.1 * min(u, L2) + 0.9 * max(u - L2, 0.0);
}

float sideCarve(vec2 p)
{
    // k0 = floor(world z / 2600) in integers: the block's 8192 m are 3 cells of 2600 m and 392 m.
    int m = uOriginBlk.y * 392;
    int mk = floorDivPos(m, 2600);
    int k0 = 3 * uOriginBlk.y + mk + int(floor((float(m - mk * 2600) + p.y) / SV_SPACING));
    float best = 1e5;
    for (int k = k0 - 1; k <= k0 + 1; k++) {
        SideValley v = sideValley(k);
        if (!v.isActive) continue;
        vec2 q = p - v.start;
        float t = dot(q, v.d);
        if (t < -60.0 || t > v.L + v.L2 + 800.0) continue;
        float c = v.d.x * q.y - v.d.y * q.x - 35.0 * sin(0.008 * t + v.ph) * smoothstep(0.0, 300.0, t);
        float e = abs(c);
        if (e > 1600.0) continue;
        float hv = svFloor(t, v.L, v.grad, v.stp, v.L2, c, v.wf, v.ph) + 0.9 * svSide(e - v.wf);
        if (svInRill(t, v.L, v.stp, v.L2)) hv -= svRill(e);
        best = min(best, hv);
    }
    return best;
}

// The nearest rill among the uploaded valleys: (distance from the rill, position relative to
// the top of the upper run, flow direction towards the river); hv is the floor height there.
vec4 sideStream(vec2 p, out float hv)
{
    vec4 best = vec4(1e5, 0.0, 0.0, 0.0);
    hv = 1e5;
    for (int i = 0; i < uSvCount; i++) {
        vec4 a = uSv[i * 3];
        vec4 b = uSv[i * 3 + 1];
        vec4 s = uSv[i * 3 + 2];
        vec2 d = a.zw;
        vec2 q = p - a.xy;
        float t = dot(q, d);
        float c = d.x * q.y - d.y * q.x;
        if (t < 0.0 || t > b.x + s.y + 260.0 || abs(c) > 45.0) continue;
        float cs = c - 35.0 * sin(0.008 * t + b.w) * smoothstep(0.0, 300.0, t);
        float e = abs(cs);
        if (e >= best.x) continue;
        best = vec4(e, t - b.x - s.y, -d.x, -d.y);
        hv = svFloor(t, b.x, b.y, s.x, s.y, cs, b.z, b.w) + 0.9 * svSide(e - b.z) - (svInRill(t, b.x, s.x, s.y) ? svRill(e) : 0.0);
    }
    return best;
}
