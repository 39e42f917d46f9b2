
// ---- Mountain and bank lakes: twins of world/mountain_lakes.cpp over the uploaded table of
// the lakes nearest the camera, (x, z, R, level) and the outline phase per lake. ----
uniform vec4 uLakes[12];
uniform float uLakePhs[12];
uniform int uLakeCount;

float lakeRadius(float R0, float ph, vec2 q)
{
    // atan of (0, 0) is undefined here; the processor's arctangent gives 0 there.
    float a = (q.x == 0.0 && q.y == 0.0) ? 0.0 : atan(q.y, q.x);
    return R0 * (1.0 + 0.16 * sin(3.0 * a + ph) + 0.08 * sin(5.0 * a + 2.0 * ph));
}

float lakeDepth0(float R0) { return 4.0 + 0.08 * R0; }

// The first listed lake whose influence disc (radius 1.3 R + 110, exclusive) contains p.
bool lakeSite(vec2 p, out vec4 L, out float ph)
{
    for (int i = 0; i < uLakeCount; i++) {
        if (distance(p, uLakes[i].xy) < 1.3 * uLakes[i].z + 110.0) {
            L = uLakes[i];
            ph = uLakePhs[i];
            return true;
        }
    }
    L = vec4(0.0);
    ph = 0.0;
    return false;
}

float withLake(vec2 p, float h, out float level)
{
    level = -1e5;
    vec4 L;
    float ph;
    if (!lakeSite(p, L, ph)) return h;
    vec2 centre = L.xy;
    float R = L.z;
    float lv = L.w;
    vec2 q = p - centre;
    float d = length(q);
    float Rq = lakeRadius(R, ph, q);
    level = lv;
    if (d < Rq) {
        float r = d / Rq;
        return lv - lakeDepth0(R) * (1.0 - r * r);
    }
    float u = d - Rq;
    float bowl = lv + 0.05 * u + 0.012 * u * u + 12.0 * octave(p, 5, uSeed + 413u).x * smoothstep(10.0, 50.0, u);
    float r = max(min(h, bowl), lv + 0.5 - 0.35 * u);
    float dB = 1.3 * R + 110.0;
    return mix(r, h, smoothstep(dB - 30.0, dB - 2.0, d));
}

// The lake level inside a listed lake's outline, else -1e5.
float lakeLevel(vec2 p)
{
    vec4 L;
    float ph;
    if (!lakeSite(p, L, ph)) return -1e5;
    vec2 q = p - L.xy;
    return length(q) < lakeRadius(L.z, ph, q) ? L.w : -1e5;
}
