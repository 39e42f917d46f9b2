
// ---- Forest zones, crown colours and the flight corridor lookup. ----
const int T_ROUND = 0;
const int T_UMBRELLA = 1;
const int T_PALM = 2;
const int T_CONE = 3;
const int T_SHRUB = 4;
const int P_JUNGLE = 0;
const int P_BROAD = 1;
const int P_CONIFER = 2;
const int P_SHRUB = 3;
const float PATH_CLEAR = 5.0;     // metres kept free below the flight altitude
const float TREE_CORRIDOR = 14.0; // metres either side of the river line
// A tree's mesh follows its size on the screen: the detailed one from a crown of TREE_DETAIL_PX
// pixels (its larger half-extent), the far one from TREE_FAR_PX, the cheap far one below. What a
// coarser mesh cannot carry fades out above its threshold, so that the change does not show.
const float TREE_DETAIL_PX = 40.0;
const float TREE_FAR_PX = 20.0;
// Below TREE_FOLD_PX a cheap far crown is drawn as the icosahedron it is subdivided from: at that
// size its 80 faces cost four times the rasterization of 20 and show no more.
const float TREE_FOLD_PX = 8.0;

float crownPixels(float R, float squash, float dist) { return R * max(squash, 1.0) * uPixelScale / max(dist, 1.0); }

uniform sampler2D uCorr;    // (distance to the route, altitude there, half-width, kind)
uniform vec2 uCorrOrigin;   // local corner of the corridor's square
uniform float uCorrSize;    // its side in metres

// Distance to the planned route; pc = (0, route altitude, clearance half-width, kind).
float pathDist(vec2 p, out vec4 pc)
{
    vec2 uv = (p - uCorrOrigin) / uCorrSize;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
        pc = vec4(0.0, 0.0, 0.0, -1.0);
        return 1e9;
    }
    vec4 t = textureLod(uCorr, uv, 0.0);
    ivec2 size = textureSize(uCorr, 0);
    float kind = texelFetch(uCorr, clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1), 0).w;
    pc = vec4(0.0, t.y, t.z, kind);
    return t.x;
}

float crownTop(int type, float R, float squash) { return R * squash * (type == T_CONE ? 1.05 : 1.45); }
float crownSide(int type, float R, float centre) { return type == T_CONE ? 1.2 * R : 1.75 * R + 0.13 * centre; }

// Warmer low down and near the world's start: decides rain forest, broadleaf and conifers.
float warmAt(vec2 p, float h)
{
    vec2 world = p + vec2(uOriginBlk) * float(BLOCK);
    return fbmTexLod(p * (8.0 / 8192.0) + 1.7, 2.0) - max(h, 0.0) / 2500.0 +
           0.15 * (1.0 - smoothstep(1500.0, 3500.0, length(world)));
}

// (rain forest, broadleaf, conifer, meadow); the first three add up to 1.
vec4 forestZones(vec2 p, float h, float slope)
{
    float warm = warmAt(p, h);
    const float E = 0.012;
    float s1 = smoothstep(0.49 - E, 0.49 + E, warm);
    float s2 = smoothstep(0.44 - E, 0.44 + E, warm);
    float s3 = smoothstep(0.39 - E, 0.39 + E, warm);
    float uw = s1;
    float mixed = s3 - s2;
    float broadleaf = s2 - s1 + 0.5 * mixed;
    float conifer = 1.0 - s3 + 0.5 * mixed;
    float dry = fbmTexLod(p * (8.0 / 4096.0) + 7.1, 2.0);
    float clear = fbmTexLod(p * (8.0 / 1024.0) + 3.3, 1.0) + 0.4 * (dry - 0.5) - 0.6 * slope - 0.12 * uw;
    float meadow = max(smoothstep(0.60, 0.64, clear), 1.0 - smoothstep(0.06, 0.12, warm));
    return vec4(uw, broadleaf, conifer, meadow);
}

// The height over the ground of the canopy's top that the painted crowns stand for, by forest
// zone (fz of forestZones), in metres: where they are painted, the air in front of them is the air
// in front of the tops of such trees, and far trees hide their trunks below it.
float canopyLift(vec4 fz) { return 26.0 * fz.x + 18.0 * fz.y + 22.0 * fz.z; }

// Flowering crowns only where it is warm; yellow broadleaf crowns on dry ground and slopes.
float crownW(float w, int palette, vec2 p, float warm, float slope)
{
    float r = fract(61.0 * w);
    if (palette == P_JUNGLE && w > 0.99 && r > smoothstep(0.52, 0.58, warm)) return 0.5;
    if (palette == P_BROAD && w > 0.90) {
        float site = max(smoothstep(0.5, 0.7, fbmTexLod(p * (8.0 / 4096.0) + 7.1, 2.0)), smoothstep(0.15, 0.4, slope));
        if (r > 0.15 + 0.85 * site) return 0.5;
    }
    return w;
}

vec3 crownAlbedo(float w, float tone)
{
    vec3 deep = vec3(0.008, 0.024, 0.007);
    vec3 mid = vec3(0.016, 0.038, 0.010);
    vec3 light = vec3(0.030, 0.050, 0.013);
    vec3 c = tone < 0.5 ? mix(deep, mid, 2.0 * tone) : mix(mid, light, 2.0 * tone - 1.0);
    float k = 0.6 + 0.8 * tone;
    if (w < 0.13) return vec3(0.007, 0.022, 0.013) * k;
    if (w < 0.25) return vec3(0.030, 0.052, 0.009) * k;
    if (w < 0.35) return vec3(0.024, 0.030, 0.015) * k;
    if (w > 0.998) return vec3(0.048, 0.030, 0.046) * k;  // purple blossom
    if (w > 0.990) return vec3(0.060, 0.052, 0.010) * k;  // yellow blossom
    return c;
}

vec3 foliageAlbedo(int kind, float w, float tone)
{
    float k = 0.65 + 0.7 * tone;
    if (kind == 1) {
        if (w > 0.96) return vec3(0.052, 0.054, 0.012) * k;
        if (w > 0.90) return vec3(0.038, 0.056, 0.013) * k;
        if (w < 0.1) return vec3(0.029, 0.042, 0.015) * k;
        if (w < 0.3) return vec3(0.019, 0.036, 0.012) * k;
        return vec3(0.023, 0.042, 0.013) * k;
    }
    if (kind == 2) return (w < 0.3 ? vec3(0.006, 0.016, 0.011) : vec3(0.009, 0.022, 0.013)) * k;
    if (kind == 3) return (w < 0.3 ? vec3(0.030, 0.046, 0.014) : vec3(0.022, 0.042, 0.012)) * k;
    return crownAlbedo(w, tone);
}
