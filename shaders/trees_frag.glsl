// Tree drawing fragment stage: bark with moss and lichen, palm fronds and plant leaves with light
// shining through them, and foliage with leaf clusters, sunlight through thin crown edges and,
// with FRAY (the near lists), a ragged crown silhouette. CHEAP_FAR (the lighter lists of a cheap
// preset without leaf clusters) has no clusters and takes the air from the vertices only.
// uDebugList paints each list flat.
uniform float uLeafCluster;  // metres over which leaf clusters show; 0 for none
uniform vec2 uLodFade;       // near and middle list distances (metres)
uniform int uVertexAerial;
uniform int uDebugList;      // list + 1, or 0
uniform int uDebugTerm;      // DEBUG_TERM_MIST or DEBUG_TERM_FOG: that term alone, as grey

in vec3 vWorld;
in vec3 vNormal;
in float vAo;
in float vTone;
in float vSun;
in vec2 vFrond;
flat in vec4 vKind;
flat in vec2 vKey;
flat in float vCut;
in vec4 vAerial;
in vec3 vAirAt;
layout(location = 0) out vec4 fragColor;

const float T_VINE = 5.0;

// The normal tilted by a height field hb over the surface (screen-space derivatives).
vec3 bumpNormal(vec3 n, float hb)
{
    vec3 dPdx = dFdx(vWorld);
    vec3 dPdy = dFdy(vWorld);
    vec3 r1 = cross(dPdy, n);
    vec3 r2 = cross(n, dPdx);
    float det = dot(dPdx, r1);
    vec3 g = abs(det) * n - sign(det) * (dFdx(hb) * r1 + dFdy(hb) * r2);
    return dot(g, g) > 1e-14 ? normalize(g) : n;
}

vec3 transmit(vec3 alb, vec3 v, float thin)
{
    float back = max(dot(v, uSunDir), 0.0);
    return alb * vec3(1.3, 1.25, 0.5) * uSunCol * (0.8 * pow(back, 4.0) + 2.5 * pow(back, 24.0)) * thin;
}

vec3 cellJitter(vec3 c)
{
    uvec3 q = uvec3(ivec3(c) + 4096);
    uint h = hashCell(ivec2(q.xy), q.z * 0x9E3779B9u + 17u);
    return vec3(float(h & 1023u), float((h >> 10) & 1023u), float((h >> 20) & 1023u)) / 1023.0;
}

vec3 bark(vec3 P, vec3 n, float dist, int type, int palette, float rb, float shadow, vec3 amb)
{
    float y = vFrond.x;
    float hgt = 0.5;
    vec3 col;
    if (vKind.y > T_VINE - 0.5) {
        col = vec3(0.045, 0.055, 0.025);
    } else if (type == T_PALM) {
        float ring = abs(fract(2.6 * y) - 0.5) * 2.0;
        // Rings finer than a pixel or two blend into their mean instead of flickering.
        hgt = mix(smoothstep(0.55, 0.95, ring), 0.25, smoothstep(0.3, 0.8, fwidth(2.6 * y)));
        col = mix(vec3(0.115, 0.095, 0.07), vec3(0.075, 0.062, 0.048), hgt);
    } else {
        bool giant = type == T_UMBRELLA;
        bool conifer = type == T_CONE;
        float a = fbmTex(vec2(4.0 * P.x, 0.25 * P.y + 0.3 * P.z)) + 0.5 * fbmTex(vec2(11.0 * P.x, 1.1 * P.y));
        float b = fbmTex(vec2(4.0 * P.z + 3.1, 0.25 * P.y + 0.3 * P.x)) + 0.5 * fbmTex(vec2(11.0 * P.z + 1.7, 1.1 * P.y));
        float w = n.x * n.x / max(n.x * n.x + n.z * n.z, 0.0001);
        hgt = pow(smoothstep(0.36, 0.64, mix(b, a, w) / 1.5), giant ? 0.6 : 1.4);
        vec3 base = giant ? vec3(0.16, 0.145, 0.12)
                  : conifer ? vec3(0.13, 0.072, 0.045)
                  : palette == P_BROAD ? vec3(0.115, 0.082, 0.058) : vec3(0.1, 0.088, 0.07);
        base *= (0.8 + 0.35 * fract(7.31 * rb)) * mix(vec3(1.08, 1.0, 0.9), vec3(0.92, 0.97, 1.06), fract(3.17 * rb));
        bool pale = !giant && !conifer && rb > (palette == P_BROAD ? 0.93 : 0.85);
        if (pale) {
            hgt = mix(0.7, hgt, 0.35);
            base = palette == P_BROAD ? vec3(0.17, 0.165, 0.15) : vec3(0.15, 0.142, 0.122);
        }
        col = base * (0.35 + 0.9 * hgt);
        if (pale && palette == P_BROAD) col *= 1.0 - 0.6 * smoothstep(0.62, 0.7, fbmTex(vec2(3.0 * P.y, 0.8 * (P.x + P.z))));
        float lichen = smoothstep(0.62, 0.78, fbmTex(1.3 * P.xz + 0.6 * P.y + 9.0 * vTone));
        if (giant || palette == P_JUNGLE) col = mix(col, vec3(0.19, 0.19, 0.16), 0.7 * lichen);
        float moss = (1.0 - smoothstep(0.0, 3.5 + 2.0 * vTone, y)) * (0.6 + 0.4 * fbmTex(2.0 * P.xz + P.y));
        col = mix(col, vec3(0.03, 0.05, 0.014), moss * (conifer ? 0.4 : 0.8));
    }
    float detail = 1.0 - smoothstep(40.0, 140.0, dist);
    if (vKind.y < T_VINE - 0.5 && detail > 0.0) n = bumpNormal(n, hgt * 0.22 * detail);
    float sunK = type == T_PALM ? 0.7 : 0.35;
    col = col * (uSunCol * max(dot(n, uSunDir), 0.0) * shadow * sunK + amb * (0.5 + 0.5 * n.y) + bounceLight(n)) * vAo *
          (0.75 + 0.25 * hgt);
    // Within the painted canopy the trunk is among crowns that are not drawn: it is seen as they
    // are, flatly lit like a far crown.
    if (vCut > 0.0) {
        vec3 canopy = foliageAlbedo(palette, 0.5, 0.5) * (0.8 * uSunCol * max(uSunDir.y, 0.0) * shadow + 0.9 * amb) * 0.6;
        col = mix(col, canopy, 1.0 - smoothstep(vCut - 2.0, vCut, y));
    }
    return col;
}

vec3 leaves(vec3 n, vec3 v, float shadow, vec3 amb)
{
    float t = vFrond.x;
    float side = vFrond.y;
#ifdef FRAY
    if (abs(side) > 0.12 && fract(22.0 * t + 2.5 * abs(side)) > 0.5) discard;
#endif
    if (!gl_FrontFacing) n = -n;
    vec3 albedo = vec3(0.030, 0.050, 0.013) * (0.7 + 0.6 * vTone) * (0.8 + 0.3 * t);
    float diffuse = max(0.7 * dot(n, uSunDir) + 0.3, 0.0);
    return albedo * (uSunCol * diffuse * shadow + amb * (0.6 + 0.4 * abs(n.y)) + bounceLight(n)) * vAo +
           transmit(albedo, v, 0.8) * shadow;
}

vec3 foliage(vec3 P, vec3 n, vec3 v, float dist, int type, int palette, float shadow, vec3 amb)
{
    bool cone = type == T_CONE;
#ifdef FRAY
    float edge = 1.0 - abs(dot(n, v));
    float L1 = max(uLodFade.y, 1.0);
    float fray = smoothstep(0.5, 0.95, edge) * (1.0 - smoothstep(0.4 * L1, 0.9 * L1, dist)) * (cone ? 0.7 : 1.0);
    if (fray > 0.0 && fbmTex(P.xz * 3.0 + 2.3 * P.y) + 0.5 * fbmTex(P.zy * 5.1 + 1.3 * P.x) < 0.85 * fray) discard;
#endif
    float bump = cone ? fbmTex(0.9 * P.xz + 1.7 * P.y) + 0.6 * fbmTex(1.6 * P.zy + 3.7)
                      : fbmTex(0.35 * P.xz + 0.21 * P.y) + 0.6 * fbmTex(0.8 * P.zy + 0.13 * P.x + 3.7);
    float clusterAo = 1.0;
#ifndef CHEAP_FAR
    if (uLeafCluster > 1.0) {
        float cl = (1.0 - smoothstep(0.25 * uLeafCluster, uLeafCluster, dist)) * (cone ? 0.5 : 1.0);
        if (cl > 0.0) {
            vec3 q = P * (cone ? 0.9 : 0.55);
            vec3 base = floor(q - 0.5);
            float nearest = 10.0;
            vec3 away = vec3(0.0, 1.0, 0.0);
            for (int k = 0; k < 8; k++) {
                vec3 cell = base + vec3(float(k & 1), float((k >> 1) & 1), float(k >> 2));
                vec3 d = q - (cell + 0.15 + 0.7 * cellJitter(cell));
                float len = length(d);
                if (len < nearest) {
                    nearest = len;
                    away = d / max(len, 1e-4);
                }
            }
            float inner = 1.0 - smoothstep(0.15, 0.95, nearest);
            n = normalize(n + away * 0.45 * cl * (0.4 + 0.6 * inner));
            clusterAo = mix(1.0, 0.62 + 0.38 * inner, cl);
            bump += 0.5 * cl * inner;
        }
    }
#endif
    float bumpAmp = (cone ? 0.5 : 1.2) * (1.0 - smoothstep(60.0, 260.0, dist));
    if (bumpAmp > 0.0) n = bumpNormal(n, bump * bumpAmp);
    float tone = clamp(vTone + 0.6 * (bump - 0.75), 0.0, 1.0);
    vec3 albedo = foliageAlbedo(palette, vKey.x, tone);
    if (type == T_UMBRELLA) albedo *= vec3(1.15, 1.1, 1.0);
    float diffuse = max(0.8 * dot(n, uSunDir) + 0.2, 0.0);
    float rim = 1.0 - abs(dot(n, v));
    float thin = (0.25 + 0.75 * rim * rim) * (cone ? 0.35 : 1.0);
    vec3 col = albedo * (uSunCol * diffuse * shadow + 0.9 * amb * (0.5 + 0.5 * n.y) + bounceLight(n)) * vAo * clusterAo +
               transmit(albedo, v, thin) * shadow * clusterAo;
    float fade = vKey.y;
    if (fade < 0.999) {
        vec3 plain = albedo * (0.8 * uSunCol * max(uSunDir.y, 0.0) * shadow + 0.9 * amb) * 0.6;
        col = mix(plain, col, fade);
    }
    return col;
}

void main()
{
    vec3 P = vWorld;
    vec3 n = normalize(vNormal);
    vec3 v = normalize(P - uCamPos);
    float dist = distance(P, uCamPos);
    int type = int(vKind.y + 0.5);
    int palette = int(vKind.z + 0.5);
    float shadow = vSun;
    vec3 amb = skyAmbient();
    vec3 col;
    if (uDebugTerm == DEBUG_TERM_MIST || uDebugTerm == DEBUG_TERM_FOG) {
        float t = uDebugTerm == DEBUG_TERM_MIST ? mistAmount(vAirAt) : 1.0 - exp(-opticalDepth(uCamPos, vAirAt));
        fragColor = vec4(debugGrey(vec3(t)), 1.0);
        return;
    }
    if (uDebugList > 0) {
        vec3 debug = uDebugList == 1 ? vec3(1.0, 0.0, 0.0)
                   : uDebugList == 2 ? vec3(1.0, 1.0, 0.0)
                   : uDebugList == 3 ? vec3(0.0, 0.6, 1.0)
                   : uDebugList == 4 ? vec3(1.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.3);
        col = debug * 0.08 * (0.4 + 0.6 * max(dot(n, uSunDir), 0.0));
    } else if (vKind.x < 0.5) {
        col = bark(P, n, dist, type, palette, vKind.w, shadow, amb);
    } else if (vKind.x > 1.5) {
        col = leaves(n, v, shadow, amb);
    } else {
        col = foliage(P, n, v, dist, type, palette, shadow, amb);
    }
    col = max(col, 0.0);
#ifdef CHEAP_FAR
    col = col * vAerial.a + vAerial.rgb;
#else
    if (uVertexAerial != 0) col = col * vAerial.a + vAerial.rgb;
    else col = jungleMistLit(atmosphereLit(col, vAirAt, shadow), vAirAt, shadow);
#endif
    fragColor = vec4(col, 1.0);
}
