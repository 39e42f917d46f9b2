// Hashing, gradient noise, noise octaves and the noise texture (processor side).
// The shader twins are in shaders/prelude/10_noise.glsl; keep both in the same order.
#include "world/noise.h"
#include "world/world_origin.h"

// Makes repeatable noise in two separate ways. For lattice noise, octave turns and scales a point
// into a cell and a fraction, and gnoised blends the gradients that grad2 derives from hashCell at
// the four corners. The other way is a tiling table, which buildNoiseTexture fills on first use
// and sampleNoiseTexture reads with bilinear filtering. That table is independent of the world
// seed, while octave depends on the caller's seed and the current origin block.
uint32_t hashCell(int32_t cx, int32_t cy, uint32_t seed)
{
    return lowbias32((uint32_t)cx * 0x8da6b343u + (uint32_t)cy * 0xd8163841u + seed * 0xcb1ab31fu);
}

Vec2 grad2(int32_t cx, int32_t cy, uint32_t seed)
{
    uint32_t h = hashCell(cx, cy, seed);
    // Each 16-bit half maps 0..65535 onto -1..1, so gradients differ in length as well as
    // direction.
    return vec2((float)(h & 0xffffu), (float)(h >> 16)) * (1.0f / 32767.5f) - 1.0f;
}

// Neighbour cells wrap like the shader's 32-bit integers.
static int32_t step1(int32_t c) { return (int32_t)((uint32_t)c + 1u); }

// Returns the value and its slopes per cell along the axes of f; octave passes these on without
// converting them to metres or undoing its quarter turn.
Vec3 gnoised(int32_t cx, int32_t cy, Vec2 f, uint32_t seed)
{
    Vec2 ga = grad2(cx, cy, seed);
    Vec2 gb = grad2(step1(cx), cy, seed);
    Vec2 gc = grad2(cx, step1(cy), seed);
    Vec2 gd = grad2(step1(cx), step1(cy), seed);
    // The quintic fade has zero slope and curvature at 0 and 1, so neighbouring cells join without
    // creases; du is its exact derivative.
    Vec2 u = f * f * f * (f * (f * 6.0f - 15.0f) + 10.0f);
    Vec2 du = 30.0f * f * f * (f * (f - 2.0f) + 1.0f);
    float va = dot(ga, f);
    float vb = dot(gb, f - vec2(1.0f, 0.0f));
    float vc = dot(gc, f - vec2(0.0f, 1.0f));
    float vd = dot(gd, f - vec2(1.0f, 1.0f));
    float k = va - vb - vc + vd;
    float value = va + u.x * (vb - va) + u.y * (vc - va) + u.x * u.y * k;
    Vec2 d = ga + u.x * (gb - ga) + u.y * (gc - ga) + u.x * u.y * (ga - gb - gc + gd) +
             du * vec2(u.y * k + (vb - va), u.x * k + (vc - va));
    return vec3(value, d.x, d.y);
}

Vec3 octave(Vec2 p, int32_t lvl, uint32_t seed)
{
    float L = 2048.0f / (float)(1 << lvl);
    int32_t r = lvl & 3;
    // The origin block is turned by the same quarter turn as the point, so that the block's
    // whole number of cells can be added to the integer cell afterwards.
    int32_t bx = (int32_t)gWorld.originBx, bz = (int32_t)gWorld.originBz;
    Vec2 rp = p;
    int32_t rbx = bx, rbz = bz;
    if (r == 1) {
        rp = vec2(p.y, -p.x);
        rbx = bz;
        rbz = (int32_t)(0u - (uint32_t)bx);
    } else if (r == 2) {
        rp = vec2(-p.x, -p.y);
        rbx = (int32_t)(0u - (uint32_t)bx);
        rbz = (int32_t)(0u - (uint32_t)bz);
    } else if (r == 3) {
        rp = vec2(-p.y, p.x);
        rbx = (int32_t)(0u - (uint32_t)bz);
        rbz = bx;
    }
    // The shift differs by level, so the lattice corners, where the noise is 0, do not line up
    // across octaves.
    Vec2 q = rp / L + vec2(fract((float)lvl * 0.618034f + 0.13f), fract((float)lvl * 0.381966f + 0.71f));
    Vec2 cf = vec2(floorApprox(q.x), floorApprox(q.y));
    // A block spans 8192 m: at level 5 cells are 64 m wide, giving 4 << 5 = 128 per block. Adding
    // them as integers keeps the fraction precise far from the world origin, and unsigned
    // arithmetic wraps instead of overflowing.
    uint32_t cellsPerBlock = 4u << lvl;
    int32_t cx = (int32_t)((uint32_t)(int32_t)cf.x + (uint32_t)rbx * cellsPerBlock);
    int32_t cy = (int32_t)((uint32_t)(int32_t)cf.y + (uint32_t)rbz * cellsPerBlock);
    return gnoised(cx, cy, q - cf, seed + (uint32_t)lvl * 0x9E3779B9u);
}

static float gNoiseTex[NOISE_TEX_SIZE * NOISE_TEX_SIZE];
static bool gNoiseBuilt;

const float* buildNoiseTexture(int32_t* size)
{
    *size = NOISE_TEX_SIZE;
    if (gNoiseBuilt) return gNoiseTex;
    // Five octaves of lattice values, drawn one lattice after the other from one stream.
    static float lattice[8 * 8 + 16 * 16 + 32 * 32 + 64 * 64 + 128 * 128];
    // The xorshift state must start nonzero, or it would stay zero; a fixed start gives the same
    // table in every run.
    uint32_t state = 12345u;
    for (int32_t i = 0; i < (int32_t)(sizeof lattice / sizeof lattice[0]); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        lattice[i] = (float)(state >> 8) * (1.0f / 16777216.0f);
    }
    for (int32_t y = 0; y < NOISE_TEX_SIZE; ++y) {
        for (int32_t x = 0; x < NOISE_TEX_SIZE; ++x) {
            float sum = 0.0f;
            float amplitude = 0.5f;
            const float* values = lattice;
            for (int32_t o = 0; o < 5; ++o) {
                int32_t n = 8 << o;
                float gx = (float)(x * n) / 512.0f, gy = (float)(y * n) / 512.0f;
                int32_t ix = (int32_t)gx, iy = (int32_t)gy;
                float fx = gx - (float)ix, fy = gy - (float)iy;
                fx = (3.0f - 2.0f * fx) * fx * fx;
                fy = (3.0f - 2.0f * fy) * fy * fy;
                // Wrapping the far corner makes the texture tile: at x = 511 with n = 128, gx is
                // 127.75, so ix1 becomes 0.
                int32_t ix1 = (ix + 1) % n, iy1 = (iy + 1) % n;
                float a = values[iy * n + ix], b = values[iy * n + ix1];
                float c = values[iy1 * n + ix], d = values[iy1 * n + ix1];
                float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
                sum += amplitude * (top + (bottom - top) * fy);
                amplitude *= 0.5f;
                values += n * n;
            }
            gNoiseTex[y * NOISE_TEX_SIZE + x] = sum;
        }
    }
    gNoiseBuilt = true;
    return gNoiseTex;
}

float sampleNoiseTexture(float u, float v)
{
    int32_t size;
    const float* tex = buildNoiseTexture(&size);
    // Texel centres sit at half steps: u = 0 gives tu = -0.5, so iu = -1 masks to 511 and texels
    // 511 and 0 mix equally.
    float tu = fract(u) * 512.0f - 0.5f, tv = fract(v) * 512.0f - 0.5f;
    float iu = floorApprox(tu), iv = floorApprox(tv);
    float wu = tu - iu, wv = tv - iv;
    int32_t u0 = (int32_t)iu & 511, v0 = (int32_t)iv & 511;
    int32_t u1 = (u0 + 1) & 511, v1 = (v0 + 1) & 511;
    float top = tex[v0 * 512 + u0] + (tex[v0 * 512 + u1] - tex[v0 * 512 + u0]) * wu;
    float bottom = tex[v1 * 512 + u0] + (tex[v1 * 512 + u1] - tex[v1 * 512 + u0]) * wu;
    return top + (bottom - top) * wv;
}
