// Waterfalls vertex stage, one fall of FallBuf per instance, no vertex buffer: two crossed sheets
// along the parabola of water thrown over the lip, the churning pool where it lands, and spray
// puffs that rise, drift downstream and fade, each on its own cycle.
layout(std430, binding = 6) readonly buffer FallBuf {
    vec4 fallRecords[];  // (lip x, lip height, lip z, width), (flow x, z, drop, random), (bottom, kind, 0, 0)
};
uniform int uSegs;        // quads per sheet
uniform vec3 uCamRight;
uniform vec3 uCamUp;

out vec3 vWorld;
out vec2 vUv;
out float vLow;          // height above the bottom (spray), 100 elsewhere
flat out vec4 vPart;     // part (0 front sheet, 0.25 side sheet, 1 pool, 2 spray), seed, fall time, phase
flat out float vSprayOfs;

const float G = 9.81;  // m/s^2
const float V0 = 4.5;  // m/s: the water's speed over the lip
const vec2 Q[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

float hash1(float n) { return fract(sin(12.9898 * n) * 43758.5453); }

void main()
{
    int i = gl_InstanceID * 3;
    vec4 a = fallRecords[i];
    vec4 b = fallRecords[i + 1];
    vec4 c = fallRecords[i + 2];
    vec3 lip = a.xyz;
    float w = a.w;
    vec3 dir = vec3(b.x, 0.0, b.y);
    vec3 across = vec3(-b.y, 0.0, b.x);
    float seed = b.w;
    float bottom = c.x;
    float T = sqrt(2.0 * max(lip.y - bottom, 1.0) / G);
    vec3 landing = vec3(lip.x, bottom, lip.z) + dir * (V0 * T);

    int v = gl_VertexID;
    int sheetVerts = 6 * uSegs;
    vLow = 100.0;
    vSprayOfs = 0.0;
    vec3 pos;
    if (v < 2 * sheetVerts) {
        int sheet = v / sheetVerts;
        int k = v - sheet * sheetVerts;
        vec2 q = Q[k % 6];
        float u = (float(k / 6) + q.y) / float(uSegs);
        float tau = u * T;
        vec3 centre = lip + dir * (V0 * tau) - vec3(0.0, 0.5 * G * tau * tau, 0.0);
        float side = 2.0 * q.x - 1.0;
        float halfW = w * (0.25 + 0.35 * sqrt(u) + 0.7 * u * u) + 0.6;
        pos = centre + side * (sheet == 0 ? across * halfW : dir * (0.35 * halfW + 0.4));
        vUv = vec2(side, u);
        vPart = vec4(sheet == 0 ? 0.0 : 0.25, seed + 0.37 * float(sheet), T, 0.0);
    } else if (v < 2 * sheetVerts + 6) {
        vec2 o = 2.0 * Q[v - 2 * sheetVerts] - 1.0;
        pos = landing + vec3(0.0, 0.25, 0.0) + (across * o.x + dir * o.y) * (1.6 * w + 3.0);
        vUv = o;
        vPart = vec4(1.0, seed, T, 0.0);
    } else {
        int k = v - 2 * sheetVerts - 6;
        float s = float(k / 6);
        vec2 o = 2.0 * Q[k % 6] - 1.0;
        float fs = s + 37.0 * seed;
        float life = 3.0 + 2.5 * hash1(fs);
        float t = uTime / life + hash1(fs + 1.7);
        float phase = fract(t);
        float cycle = floor(t);
        float r1 = hash1(fs + 3.1 * cycle);
        float r2 = hash1(fs + 5.3 * cycle + 0.4);
        float r3 = hash1(fs + 7.7 * cycle + 0.9);
        vec3 base = landing + across * ((2.0 * r1 - 1.0) * (0.9 * w + 1.5)) + dir * (2.5 * (r2 - 0.3));
        float R = (0.55 * w + 2.5) * (0.45 + 1.2 * sqrt(phase)) * (0.8 + 0.4 * r3);
        vec3 drift = normalize(dir * (0.8 + r2) + across * (r1 - 0.5)) * phase * (0.8 * w + 5.0);
        vec3 centre = base + drift + vec3(0.0, 0.3 * R + phase * (0.9 * w + 4.0) * (0.6 + 0.6 * r3), 0.0);
        pos = centre + (uCamRight * (1.35 * o.x) + uCamUp * (0.9 * o.y)) * R;
        vUv = o;
        vLow = pos.y - bottom;
        vPart = vec4(2.0, seed, T, phase);
        vSprayOfs = 7.0 * r1 + 3.0 * r2 + 1.3 * s;
    }
    vWorld = pos;
    gl_Position = uViewProj * vec4(pos, 1.0);
}
