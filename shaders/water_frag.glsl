// Water fragment stage: depth from the river profile or the lake's bowl, two octaves of moving
// waves, Fresnel between the dark water body and the reflection of the sky (and, with reflection
// steps, of the terrain above the reflected ray), a sun glint, seen through fog and mist.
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
    vec2 g = 0.05 * a.yz + 0.03 * b.yz;
    vec3 n = normalize(vec3(-g.x, 1.0, -g.y));
    n = normalize(mix(n, vec3(0.0, 1.0, 0.0), smoothstep(60.0, 380.0, dist)));

    vec3 v = (w - uCamPos) / max(dist, 1e-4);
    vec3 r = reflect(v, n);
    r.y = abs(r.y);
    float fresnel = 0.02 + 0.98 * pow(1.0 - max(-dot(v, n), 0.0), 5.0);
    float sh = sunShadow(w + vec3(0.0, 1.0, 0.0), uShadowSteps);
    vec3 refl = skyColor(r);
    vec3 wall = vec3(0.03, 0.05, 0.015) * (0.35 * uSunCol + 0.6 * uSkyZenith);
    bool hit = false;
    if (uReflSteps > 0) {
        float t = 3.0;
        for (int i = 0; i < uReflSteps; i++) {
            vec3 q = w + r * t;
            if (q.y < cachedH(q.xz)) {
                hit = true;
                break;
            }
            if (q.y > 900.0) break;
            t += max(3.0, 0.15 * t);
        }
        if (hit) refl = wall;
    } else {
        refl = mix(wall, refl, smoothstep(0.03, 0.35, r.y));
    }
    if (!hit) refl += uSunCol * pow(max(dot(r, uSunDir), 0.0), 600.0) * 60.0 * sh;

    vec3 body = vec3(0.012, 0.030, 0.022) * (uSunCol * max(uSunDir.y, 0.0) * sh + uSkyZenith);
    vec3 colour = mix(body, refl, fresnel);
    fragColor = vec4(jungleMist(atmosphere(colour, w), w), smoothstep(0.0, 0.9, depth));
}
