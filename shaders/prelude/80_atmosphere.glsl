
// ---- Sky colour, fog, aerial perspective and the jungle mist. ----
const float MIST_TOP = 200.0;  // metres: no mist above

// 0 looking away from the sunset glow, 1 looking into it.
float glowToward(vec3 dir)
{
    return clamp(0.5 + 0.5 * dot(normalize(dir.xz + 0.00001), normalize(uGlowDir + 0.00001)), 0.0, 1.0);
}

vec3 sunsetBand(vec3 dir)
{
    float yy = max(dir.y, 0.0);
    vec3 band = mix(vec3(1.0, 0.10, 0.01), vec3(1.0, 0.36, 0.03), smoothstep(0.0, 0.08, yy));
    band = mix(band, vec3(0.8, 0.50, 0.12), smoothstep(0.08, 0.25, yy));
    return uSunset * band * exp(-3.0 * yy) * (0.35 + 1.6 * pow(glowToward(dir), 1.5));
}

vec3 skyColor(vec3 dir)
{
    float y = max(dir.y, 0.0);
    vec3 c = mix(uSkyHorizon, uSkyZenith, pow(y, mix(0.45, 0.28, uSunset)));
    float mu = max(dot(dir, uSunDir), 0.0);
    c += uSunCol * (0.035 * pow(mu, 6.0) * (0.4 + 1.0 - y) + 0.12 * pow(mu, 48.0) + 0.6 * pow(mu, 900.0));
    if (uSunset > 0.0) {
        float toward = glowToward(dir);
        float yy = max(dir.y, 0.0);
        c += sunsetBand(dir) + uSunset * vec3(0.38, 0.06, 0.30) * exp(-2.2 * yy) * (1.0 - 0.75 * toward) +
             uSunset * vec3(0.45, 0.14, 0.30) * exp(-14.0 * abs(yy - 0.12)) * (1.0 - toward) * (1.0 - toward);
    }
    return c;
}

// The sky's light on the ground. With the sun low the warm glow lies along the horizon only and
// most of the dome is the zenith's blue, so that shadows turn cool while the sun's light is warm.
vec3 skyAmbient() { return mix(uSkyHorizon, uSkyZenith, 0.5 + 0.3 * uSunset); }

// Light bounced from the sunlit ground, and a little night sky light.
vec3 bounceLight(vec3 n)
{
    return uSunCol * max(uSunDir.y, 0.0) * 0.07 * (1.0 - 0.5 * max(n.y, 0.0)) + vec3(0.010, 0.014, 0.026) * uNight;
}

// The colour the air adds along a view direction.
vec3 inscatter(vec3 dir)
{
    float mu = max(dot(dir, uSunDir), 0.0);
    vec3 c = uHaze + uSunCol * (0.06 * pow(mu, 5.0) + 0.22 * pow(mu, 40.0));
    if (uSunset > 0.0) {
        float toward = glowToward(dir);
        // With the sun low the haze glows warm only towards it; away from it the air scatters the
        // zenith's blue, so that the far side of a valley stands cool against the glow.
        float away = (1.0 - toward) * (1.0 - toward);
        c = mix(c, 2.0 * uSkyZenith + 0.3 * uHaze, 0.8 * uSunset * away);
        c += 0.5 * uSunset * vec3(0.9, 0.28, 0.05) * exp(-2.5 * abs(dir.y)) * (0.15 + 1.2 * toward * toward);
    }
    return c;
}

// Mean density of an exponential layer along a segment between two heights.
float fogInt(float y0, float y1, float dens, float k)
{
    y0 = max(y0, -5.0);
    y1 = max(y1, -5.0);
    if (abs(y1 - y0) < 0.5) return dens * exp(-k * (y0 + y1) * 0.5);
    return dens * (exp(-k * y0) - exp(-k * y1)) / (k * (y1 - y0));
}

float opticalDepth(vec3 a, vec3 b)
{
    return length(b - a) * (fogInt(a.y, b.y, uFog.x, uFog.y) + fogInt(a.y, b.y, uFog.z, uFog.w));
}

vec3 atmosphere(vec3 col, vec3 wp)
{
    float T = exp(-opticalDepth(uCamPos, wp));
    return col * T + inscatter(normalize(wp - uCamPos)) * (1.0 - T);
}

// The air's light where the sun does not reach it: the sky's blue scattered, without the sun's
// glow. With the sun low, a valley in the shadow of its ridges is filled with such air, and the warm
// haze belongs to the sunlit ridges and the air above them. Looking into the sun the view passes
// through sunlit air above the shadow, and the glow of that stays.
vec3 inscatterLit(vec3 dir, float lit)
{
    float toward = glowToward(dir);
    float say = uSunset * (1.0 - 0.6 * toward * toward * toward);
    return mix(mix(uHaze, 1.5 * uSkyZenith, 0.5), inscatter(dir), mix(1.0, clamp(lit, 0.0, 1.0), say));
}

// The sun's shadow is known over the heightmap only, where beyond it everything reads as lit: the
// shadow's say over the air fades out towards the map's edge, so that no ring shows where it ends.
float airShadowReach(vec3 wp)
{
    vec2 uv = abs((wp.xz - uHOrigin) / max(uHSize, 1.0) - 0.5) * 2.0;
    return uHSize > 0.0 ? 1.0 - smoothstep(0.6, 0.95, max(uv.x, uv.y)) : 0.0;
}

// atmosphere and jungleMist for a point whose air the sun reaches by lit (its sun visibility, 0..1).
vec3 atmosphereLit(vec3 col, vec3 wp, float lit)
{
    float T = exp(-opticalDepth(uCamPos, wp));
    return col * T + inscatterLit(normalize(wp - uCamPos), mix(1.0, lit, airShadowReach(wp))) * (1.0 - T);
}

float urwaldAt(vec2 p) { return smoothstep(0.46, 0.52, warmAt(p, 0.0)); }

// Drifting mist: patches that hug the ground up to a noisy base height. dpx, dpy: the change of p
// to the next pixel, for the noise's level of detail.
float mistDensity(vec3 p, vec3 dpx, vec3 dpy)
{
    vec2 q = p.xz + vec2(1.2, 0.4) * uTime;
    float base = 55.0 * fbmTexGrad(q * (8.0 / 2048.0) + 3.1, dpx.xz * (8.0 / 2048.0), dpy.xz * (8.0 / 2048.0));
    vec2 nx = (dpx.xz + vec2(2.7 * dpx.y, -1.9 * dpx.y)) * (8.0 / 512.0);
    vec2 ny = (dpy.xz + vec2(2.7 * dpy.y, -1.9 * dpy.y)) * (8.0 / 512.0);
    float n = fbmTexGrad((q + vec2(2.7 * p.y, -1.9 * p.y)) * (8.0 / 512.0) + 1.3, nx, ny);
    return smoothstep(0.42, 0.75, n) * exp(-max(p.y - base, 0.0) / 30.0);
}

// How much mist lies between the camera and wp, 0..0.8.
float mistAmount(vec3 wp)
{
    if (uMist <= 0.0) return 0.0;
    vec3 a = uCamPos;
    vec3 b = wp;
    bool above = a.y > MIST_TOP && b.y > MIST_TOP;
    vec3 d = b - a;
    float full = length(d);
    if (!above) {
        if (a.y > MIST_TOP) a += d * ((a.y - MIST_TOP) / (a.y - b.y));
        if (b.y > MIST_TOP) b = uCamPos + d * ((MIST_TOP - uCamPos.y) / (b.y - uCamPos.y));
    }
    float clipped = length(b - a);
    float seg = min(clipped, 2500.0);
    vec3 dir = (b - a) / clipped;
    // The samples a + v f^2 change to the next pixel by da + dv f^2; taken before any pixel leaves,
    // so that the loop's reads do not depend on derivatives in divergent code. Vertex stages read
    // the finest level.
#ifdef FRAGMENT_STAGE
    vec3 v = dir * seg;
    vec3 dax = dFdx(a), day = dFdy(a), dvx = dFdx(v), dvy = dFdy(v);
#else
    vec3 dax = vec3(0.0), day = vec3(0.0), dvx = vec3(0.0), dvy = vec3(0.0);
#endif
    if (above || seg < 1.0) return 0.0;
    int N = uMistLayers;
    float od = 0.0;
    for (int i = 0; i < N; i++) {
        float f = (float(i) + 0.5) / float(N);
        float ff = f * f;
        od += mistDensity(a + dir * (seg * f * f), dax + dvx * ff, day + dvy * ff) * (2.0 * f / float(N));
    }
    od *= seg * 0.004 * mix(0.2, 1.0, urwaldAt(uCamPos.xz + 0.3 * (wp - uCamPos).xz)) * uMist *
          mix(0.15, 1.0, smoothstep(50.0, 600.0, full));
    return 0.8 * (1.0 - exp(-od));
}

vec3 jungleMist(vec3 col, vec3 wp)
{
    float m = mistAmount(wp);
    if (m > 0.0) col = mix(col, 1.1 * inscatter(normalize(wp - uCamPos)), m);
    return col;
}

vec3 jungleMistLit(vec3 col, vec3 wp, float lit)
{
    float m = mistAmount(wp);
    if (m > 0.0) col = mix(col, 1.1 * inscatterLit(normalize(wp - uCamPos), mix(1.0, lit, airShadowReach(wp))), m);
    return col;
}

// Per-vertex fog and mist: a colour c becomes c * a + rgb.
vec4 aerial(vec3 wp)
{
    float T = exp(-opticalDepth(uCamPos, wp));
    float m = mistAmount(wp);
    return vec4(inscatter(normalize(wp - uCamPos)) * ((1.0 - T) * (1.0 - m) + 1.1 * m), T * (1.0 - m));
}

// Looking at one term of the shading (the frame tool's --debugterm): values 0..1 undone through
// the composite's tone curve and gamma at exposure 1, so that a value v reads as the grey level v
// in the picture. The terrain numbers its terms 1 to 14; the air's two are drawn by the trees too.
const int DEBUG_TERM_MIST = 12;
const int DEBUG_TERM_FOG = 13;
vec3 debugGrey(vec3 t)
{
    vec3 y = pow(clamp(t, 0.0, 0.999), vec3(2.2));
    vec3 qa = 2.51 - 2.43 * y, qb = 0.03 - 0.59 * y;
    return (sqrt(qb * qb + 0.56 * qa * y) - qb) / (2.0 * qa);
}
