// Water fragment stage: depth from the river profile or the lake's bowl, two octaves of moving
// waves (each fading out where it is finer than the pixel), Fresnel between the dark water body
// and the reflection of the sky (and, with reflection steps, of the terrain above the reflected
// ray), a sun glint, seen through fog and mist.
layout(early_fragment_tests) in;
in vec3 vWorld;
uniform vec4 uLake;
uniform float uLakePh;
uniform int uShadowSteps;
uniform int uReflSteps;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec3 w = vWorld;
    vec2 p = w.xz;
    // Metres of surface per pixel, along the view where it is longest (taken before any discard).
    // At grazing angles the waves become finer than a pixel long before the distance fade, and
    // normals sampled below their own size flicker from one frame to the next.
    float footprint = max(length(dFdx(p)), length(dFdy(p)));
    bool isLake = uLake.z > 0.0;
    float depth;
    if (isLake) {
        vec2 q = p - uLake.xy;
        float Rq = lakeRadius(uLake.z, uLakePh, q);
        float r = length(q) / Rq;
        depth = lakeDepth0(uLake.z) * (1.0 - r * r);
    } else {
        depth = waterDepth(p);
    }
    if (depth <= 0.0) discard;

    float dist = distance(w, uCamPos);
    vec2 flow = vec2(0.0, isLake ? -0.15 : -1.2) * uTime;
    vec3 a = octave(p + flow, 10, uSeed + 501u);
    vec3 b = octave(1.7 * p - 0.6 * flow, 9, uSeed + 503u);
    // Each wave fades out as its cells (2 m and 2.35 m) shrink below about two pixels; the slope
    // variance it no longer shows (0.0013 and 0.00047 in the mean) widens the sun's glint instead.
    float ka = 1.0 - smoothstep(0.6, 2.0, footprint);
    float kb = 1.0 - smoothstep(0.7, 2.3, footprint);
    vec2 g = 0.05 * a.yz * ka + 0.03 * b.yz * kb;
    float lostSlope = 0.0013 * (1.0 - ka * ka) + 0.00047 * (1.0 - kb * kb);
    vec3 n = normalize(vec3(-g.x, 1.0, -g.y));
    n = normalize(mix(n, vec3(0.0, 1.0, 0.0), smoothstep(60.0, 380.0, dist)));

    vec3 v = (w - uCamPos) / max(dist, 1e-4);
    vec3 r = reflect(v, n);
    r.y = abs(r.y);
    float fresnel = 0.02 + 0.98 * pow(1.0 - max(-dot(v, n), 0.0), 5.0);
    float sh = sunShadow(w + vec3(0.0, 1.0, 0.0), uShadowSteps);
    vec3 refl = skyColor(r);
    vec3 wall = vec3(0.03, 0.05, 0.015) * (0.35 * uSunCol + 0.6 * uSkyZenith);
    // How openly the reflected ray passes over the ground: 0 where it meets the terrain, rising
    // to 1 as its nearest miss grows to a few per cent of the distance. A hard hit or miss would
    // turn every small change of the normal near a bank into a dark dash.
    float open = 1.0;
    if (uReflSteps > 0) {
        float t = 3.0;
        for (int i = 0; i < uReflSteps; i++) {
            vec3 q = w + r * t;
            open = min(open, (q.y - cachedH(q.xz)) / (0.04 * t + 0.3));
            if (open <= 0.0 || q.y > 900.0) break;
            t += max(3.0, 0.15 * t);
        }
        open = smoothstep(0.0, 1.0, open);
    } else {
        open = smoothstep(0.03, 0.35, r.y);
    }
    refl = mix(wall, refl, open);
    // The glint where the ray reaches the sky, its lobe widened by the slopes that are too fine to
    // show and its peak lowered to match.
    float lobe = 600.0 / (1.0 + 2400.0 * lostSlope);
    float glint = uReflSteps > 0 ? open : 1.0;
    refl += uSunCol * pow(max(dot(r, uSunDir), 0.0), lobe) * 60.0 * (lobe / 600.0) * sh * glint;

    vec3 body = vec3(0.012, 0.030, 0.022) * (uSunCol * max(uSunDir.y, 0.0) * sh + uSkyZenith);
    vec3 colour = mix(body, refl, fresnel);
    fragColor = vec4(jungleMist(atmosphere(colour, w), w), smoothstep(0.0, 0.9, depth));
}
