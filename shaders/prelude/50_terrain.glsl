
// ---- Terrain height: twins of world/terrain_height.cpp. ----
uniform vec2 uMeshOct;  // (distance scale of the mesh octaves, most octaves)

float mountains(vec2 p, float oct)
{
    oct = clamp(oct, 0.0, 12.0);
    vec2 w = vec2(octave(p, 0, uSeed + 11u).x, octave(p, 0, uSeed + 23u).x);
    vec2 q = p + 260.0 * w;
    float big = 0.5 + octave(q, 0, uSeed + 37u).x;
    float scale = mix(260.0, 980.0, smoothstep(0.15, 0.85, big));
    float a = 0.0;
    float b = 1.0;
    vec2 D = vec2(0.0, 0.0);
    int n = int(ceil(oct));
    for (int i = 0; i < n; i++) {
        vec3 o = octave(q, 1 + i, uSeed + uint(7 * i + 101));
        D += o.yz;
        float weight = i == n - 1 ? oct - float(n - 1) : 1.0;
        a += b * weight * o.x / (1.0 + dot(D, D));
        b *= 0.5;
    }
    return scale * (0.55 + a);
}

float mainH0(vec2 p, float oct)
{
    float z = p.y;
    float lk = lake(z);
    float d = riverDist(p, lk);
    float W = valleyOpenW(z);
    float rw = riverW(z);
    float cf = canyon(z);
    float e = d - rw;
    float bed;
    if (e < 0.0) {
        float r = d / rw;
        bed = -(3.2 + 6.0 * lk) * (1.0 - r * r);
    } else {
        bed = 1.6 * (1.0 - exp2(-0.36067376 * e)) + 0.05 * e;
    }
    float bank = smoothstep(rw + 3.0, 0.8 * W + rw, d);
    if (bank > 0.0)
        bed += bank * 5.0 * (octave(p, 5, uSeed + 211u).x + 0.5 * octave(p, 6, uSeed + 223u).x + 0.3);
    float cs = cf * cf * (3.0 - 2.0 * cf);
    float depth = CANYON_DEPTH * cs;
    float wc = 0.0;
    if (cf > 0.0)
        wc = mix(W + 20.0, rw + canyonFloor(z), cs) + 6.0 * octave(p, 6, uSeed + 301u).x +
             3.0 * octave(p, 8, uSeed + 302u).x;
    float M = 0.0;
    if (d > W || (cf > 0.0 && d > wc + 22.0)) M = max(mountains(p, oct) - bed, 0.0);
    float open = bed + smoothstep(W, 2.2 * W + 100.0, d) * M;
    if (cf <= 0.0) return open;
    float gorge = bed + smoothstep(wc, wc + 22.0, d) * depth + smoothstep(wc + 22.0, 2.2 * W + 122.0, d) * max(M - depth, 0.0);
    return mix(open, gorge, smoothstep(0.0, 0.25, cf));
}

float mainH(vec2 p, float oct)
{
    float level;
    return withLake(p, mainH0(p, oct), level);
}

float terrainH(vec2 p, float oct) { return min(mainH(p, oct), sideCarve(p)); }

// Mesh octaves fall off with distance from the camera.
float meshOct(vec2 p)
{
    return clamp(log2(uMeshOct.x / max(distance(p, uCamPos.xz), 1.0)), 1.0, uMeshOct.y);
}
