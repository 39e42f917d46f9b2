
// ---- Noise and hashing: twins of world/noise.cpp, in the same order. ----
const int BLOCK = 8192;

uint hashCell(ivec2 c, uint seed)
{
    uint h = uint(c.x) * 0x8da6b343u + uint(c.y) * 0xd8163841u + seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

vec2 grad2(ivec2 c, uint seed)
{
    uint h = hashCell(c, seed);
    return vec2(float(h & 0xffffu), float(h >> 16)) * (1.0 / 32767.5) - 1.0;
}

vec3 gnoised(ivec2 c, vec2 f, uint seed)
{
    vec2 ga = grad2(c, seed);
    vec2 gb = grad2(c + ivec2(1, 0), seed);
    vec2 gc = grad2(c + ivec2(0, 1), seed);
    vec2 gd = grad2(c + ivec2(1, 1), seed);
    vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    vec2 du = 30.0 * f * f * (f * (f - 2.0) + 1.0);
    float va = dot(ga, f);
    float vb = dot(gb, f - vec2(1.0, 0.0));
    float vc = dot(gc, f - vec2(0.0, 1.0));
    float vd = dot(gd, f - vec2(1.0, 1.0));
    float k = va - vb - vc + vd;
    float value = va + u.x * (vb - va) + u.y * (vc - va) + u.x * u.y * k;
    vec2 d = ga + u.x * (gb - ga) + u.y * (gc - ga) + u.x * u.y * (ga - gb - gc + gd) +
             du * vec2(u.y * k + (vb - va), u.x * k + (vc - va));
    return vec3(value, d);
}

// One noise level at a local position; the origin block's whole cells are added to the
// integer cell, so the noise does not change when the origin moves.
vec3 octave(vec2 p, int lvl, uint seed)
{
    float L = 2048.0 / float(1 << lvl);
    int r = lvl & 3;
    ivec2 b = uOriginBlk;
    vec2 rp = p;
    ivec2 rb = b;
    if (r == 1) {
        rp = vec2(p.y, -p.x);
        rb = ivec2(b.y, -b.x);
    } else if (r == 2) {
        rp = vec2(-p.x, -p.y);
        rb = ivec2(-b.x, -b.y);
    } else if (r == 3) {
        rp = vec2(-p.y, p.x);
        rb = ivec2(-b.y, b.x);
    }
    vec2 q = rp / L + vec2(fract(float(lvl) * 0.618034 + 0.13), fract(float(lvl) * 0.381966 + 0.71));
    vec2 cf = floor(q);
    ivec2 cell = ivec2(cf) + rb * (4 << lvl);
    return gnoised(cell, q - cf, seed + uint(lvl) * 0x9E3779B9u);
}

float svRnd(uint h, int s) { return float((h >> uint(s)) & 255u) / 255.0; }

float fbmTex(vec2 p) { return texture(uNoiseTex, p * 0.125).r; }
float fbmTexLod(vec2 p, float lod) { return textureLod(uNoiseTex, p * 0.125, lod).r; }
// With the change of p to the next pixel in x and y given; zero reads the finest level.
float fbmTexGrad(vec2 p, vec2 dx, vec2 dy) { return textureGrad(uNoiseTex, p * 0.125, dx * 0.125, dy * 0.125).r; }
