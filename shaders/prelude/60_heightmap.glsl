
// ---- The heightmap around the camera: cheap heights for the sun-shadow march. ----
uniform sampler2D uHMap;
uniform vec2 uHOrigin;  // local corner of the map in use
uniform float uHSize;   // its extent in metres
uniform float uHTop;    // the highest ground the map can hold; 0 while not known

// Height from the map, or -10000 outside it (which reads as open sky).
float cachedH(vec2 p)
{
    if (uHSize <= 0.0) return -10000.0;
    vec2 uv = (p - uHOrigin) / uHSize;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return -10000.0;
    // The map has one level; an explicit one keeps the march's reads free of derivatives.
    return textureLod(uHMap, uv, 0.0).r;
}

// 1 lit, 0 in shadow: a march towards the sun over the heightmap, softened by the nearest miss.
float sunShadow(vec3 p, int steps)
{
    if (steps <= 0) return 1.0;
    vec3 sd = normalize(vec3(uSunDir.x, max(uSunDir.y, 0.015), uSunDir.z));
    float tx = uHSize / float(textureSize(uHMap, 0).x);
    p.y += 0.3 * tx;
    float res = 1.0;
    float t = max(6.0, 1.5 * tx);
    // Above the map's highest ground every later step finds at least (q.y - top) / t of clearance,
    // a share that grows with t from a point below the top and stays above sd.y from a point above
    // it: once that bound cannot lower the result (which counts only up to 1) the march is done.
    float top = uHTop > 0.0 ? uHTop : 1e30;
    for (int i = 0; i < steps; i++) {
        vec3 q = p + sd * t;
        if (q.y > top && 12.0 * (p.y <= top ? (q.y - top) / t : sd.y) >= min(res, 1.0)) break;
        float h = q.y - cachedH(q.xz);
        res = min(res, 12.0 * h / t);
        if (res < 0.0 || q.y > 1600.0) break;
        t += max(5.0, 0.22 * t);
    }
    return smoothstep(0.0, 1.0, res);
}

// (lower, slide): how much the rock zone widens on a slope, and landslide scars streaked down
// the fall line.
vec2 bareSlope(vec2 p, vec2 down, float slope, float lod)
{
    if (slope < 0.18) return vec2(0.0);
    float lower = 0.2 * smoothstep(0.45, 0.6, fbmTexLod(p * (8.0 / 512.0) + 9.1, lod));
    float gate = smoothstep(0.2, 0.32, slope) * smoothstep(0.36, 0.5, fbmTexLod(p * (8.0 / 2048.0) + 3.7, 2.0));
    float slide = 0.0;
    if (gate > 0.0) {
        vec2 q = p * (8.0 / 256.0) + 6.2;
        vec2 o = down * (8.0 / 256.0 * 20.0);
        float s = 0.25 * (fbmTexLod(q - 3.0 * o, lod) + fbmTexLod(q - o, lod) + fbmTexLod(q + o, lod) +
                          fbmTexLod(q + 3.0 * o, lod));
        slide = gate * smoothstep(0.53, 0.58, s);
    }
    return vec2(lower, slide);
}

// dpx, dpy: the change of p to the next pixel, so that it can be read inside a branch.
vec3 grassAlbedo(vec2 p, vec2 dpx, vec2 dpy)
{
    float g = fbmTexGrad(p * (8.0 / 64.0) + 0.9, dpx * (8.0 / 64.0), dpy * (8.0 / 64.0));
    float d = fbmTexGrad(p * (8.0 / 512.0) + 4.4, dpx * (8.0 / 512.0), dpy * (8.0 / 512.0));
    return mix(vec3(0.036, 0.062, 0.016), vec3(0.070, 0.068, 0.030), smoothstep(0.45, 0.7, d)) * (0.75 + 0.5 * g);
}

