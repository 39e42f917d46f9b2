// Stream sampling, ribbons and the stream mesh cache (processor side). All buffers are fixed in
// size: a frame that rebuilds meshes samples into static arrays and allocates nothing.
#include "world/stream_meshes.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

static_assert(sizeof(StreamVertex) == 32, "a stream vertex is two vec4");

float streamWave(float a, float ph) { return 0.5f + 0.25f * (sinApprox(0.023f * a + 2.3f * ph) + sinApprox(0.07f * a + ph)); }

// ---- Samples and ribbons ----

struct StreamSample {
    Vec2 p;        // local position
    float height;  // water surface
    bool visible;
    float white;   // white water, 0..1
    float w;       // half-width of the water, metres
};

struct Ribbon {
    StreamVertex* out;
    int32_t count, capacity;
};

// Whole triangles only: the mesh stops growing before it would exceed its capacity.
static bool ribbonFull(const Ribbon& r) { return r.count + 6 > r.capacity; }

static StreamVertex edgeVertex(const StreamSample& s, Vec2 right, float side, float along, float fade)
{
    Vec2 p = s.p + (side * (s.w + 2.0f)) * right;
    return StreamVertex{p.x, s.height + 0.3f, p.y, along, side, s.white, s.w / (s.w + 2.0f), fade};
}

// The ribbon of one run of samples `step` metres apart. Each visible stretch fades in over its
// first 32 m, and out over its last 32 m where the run ends with a fade or the stretch ends
// before the run does.
static void appendRibbon(Ribbon* r, const StreamSample* s, int32_t n, float step, float offset, bool endFade)
{
    static float fade[STREAM_RUN_SAMPLES];
    for (int32_t i = 0; i < n;) {
        if (!s[i].visible) {
            fade[i++] = 0.0f;
            continue;
        }
        int32_t a = i, b = i;
        while (b + 1 < n && s[b + 1].visible) ++b;
        bool fadeOut = endFade || b != n - 1;
        for (int32_t k = a; k <= b; ++k) {
            float f = minf((float)(k - a) * step / 32.0f, 1.0f);
            if (fadeOut) f = minf(f, minf((float)(b - k) * step / 32.0f, 1.0f));
            fade[k] = f;
        }
        i = b + 1;
    }
    Vec2 right[2];
    for (int32_t i = 0; i + 1 < n && !ribbonFull(*r); ++i) {
        if (!s[i].visible || !s[i + 1].visible) continue;
        // Across the direction from the previous to the next sample.
        for (int32_t e = 0; e < 2; ++e) {
            int32_t k = i + e;
            Vec2 d = s[k + 1 < n ? k + 1 : k].p - s[k > 0 ? k - 1 : k].p;
            float len = length(d);
            d = len > 1e-6f ? d / len : vec2(0.0f, -1.0f);
            right[e] = vec2(-d.y, d.x);
        }
        float along0 = (float)i * step + offset, along1 = (float)(i + 1) * step + offset;
        StreamVertex sl = edgeVertex(s[i], right[0], -1.0f, along0, fade[i]);
        StreamVertex sr = edgeVertex(s[i], right[0], 1.0f, along0, fade[i]);
        StreamVertex el = edgeVertex(s[i + 1], right[1], -1.0f, along1, fade[i + 1]);
        StreamVertex er = edgeVertex(s[i + 1], right[1], 1.0f, along1, fade[i + 1]);
        StreamVertex* v = r->out + r->count;
        v[0] = sl, v[1] = sr, v[2] = er;
        v[3] = sl, v[4] = er, v[5] = el;
        r->count += 6;
    }
}

static StreamSample gRun[STREAM_RUN_SAMPLES];

// One run of a side valley rill, from tStart down the axis to tEnd in 5 m steps.
static void rillRun(Ribbon* r, const SideValley& v, float tStart, float tEnd, float offset, bool endFade)
{
    int32_t n = 0;
    for (float t = tStart; t >= tEnd && n < STREAM_RUN_SAMPLES; t = tStart - 5.0f * (float)n) {
        StreamSample& s = gRun[n++];
        s.p = svPoint(v, t);
        s.height = terrainH(s.p, 8.0f);
        // Only where the rill is really carved: not where the main valley, a lake or another
        // valley fills it in.
        float groove = svInRill(t, v.L, v.stp, v.L2) ? 1.2f : 0.0f;
        s.visible = absf(s.height - (svFloor(t, v.L, v.grad, v.stp, v.L2, 0.0f, v.wf, v.ph) - groove)) < 1.6f;
        s.white = smoothstep(v.L + v.L2 - 20.0f, v.L + v.L2 + 10.0f, t);
        float wave = streamWave(t, v.ph);
        s.w = wave * (0.78f * s.white + 0.66f) + 0.91f * s.white + 0.77f;
    }
    appendRibbon(r, gRun, n, 5.0f, offset, endFade);
}

static void rillMesh(Ribbon* r, int64_t k)
{
    SideValley v = sideValley(k);
    if (!v.active) return;
    if (v.stp > 0.0f) {
        rillRun(r, v, v.L + v.L2 + 130.0f, v.L + 6.5f, 0.0f, false);
        rillRun(r, v, v.L - 1.0f, 0.0f, v.L2 + 123.5f + v.stp, true);
    } else {
        rillRun(r, v, v.L + 130.0f, 0.0f, 0.0f, true);
    }
}

static void fallFeedMesh(Ribbon* r, int64_t k)
{
    WaterfallRecord f = canyonFall(k);
    if (!f.active) return;
    Vec2 lip = vec2(localFromWorldX(f.x), localFromWorldZ(f.z));
    Vec2 d = vec2(f.flowX, f.flowZ);
    int32_t n = 0;
    for (int32_t j = 0; j <= 55; ++j) {
        float t = 220.0f - 4.0f * (float)j;
        float m = 7.0f * smoothstep(0.0f, 40.0f, t) * sinApprox(0.035f * t + 13.0f * f.random);
        StreamSample& s = gRun[n++];
        s.p = lip - t * d + m * vec2(-d.y, d.x);
        s.height = terrainH(s.p, 8.0f);
        s.visible = true;
        s.white = 0.0f;
        float wave = streamWave(t, 6.0f * f.random);
        s.w = 0.1875f * f.width + 0.45f + wave * (0.125f * f.width + 0.3f);
    }
    gRun[n - 1].height = maxf(gRun[n - 1].height, f.lip);  // the water reaches the lip
    appendRibbon(r, gRun, n, 4.0f, 0.0f, false);
}

struct Cascades {
    Vec3 points[4];
    float slope[4];
    int32_t count;
};

// Keeps the four steepest points, steepest first; an equal slope goes behind.
static void addCascade(Cascades* c, Vec3 p, float slope)
{
    if (c->count == 4 && !(slope > c->slope[3])) return;
    int32_t i = c->count < 4 ? c->count++ : 3;
    while (i > 0 && slope > c->slope[i - 1]) {
        c->points[i] = c->points[i - 1];
        c->slope[i] = c->slope[i - 1];
        --i;
    }
    c->points[i] = p;
    c->slope[i] = slope;
}

static Vec2 turned(Vec2 d, float a)
{
    float c = cosApprox(a), s = sinApprox(a);
    return vec2(c * d.x - s * d.y, s * d.x + c * d.y);
}

// The overflow of a mountain lake finds its own way downhill in 6 m steps until it reaches the
// river's level, runs into another lake or stalls in a hollow.
static void outflowMesh(Ribbon* r, Cascades* cascades, const LakeRecord& lake)
{
    Vec2 dir = vec2(cosApprox(lake.outflowAngle), sinApprox(lake.outflowAngle));
    Vec2 p = vec2(lake.x, lake.z) + 1.25f * lake.R * dir;
    float f = terrainH(p, 6.0f);
    int32_t n = 0, stalls = 0;
    for (int32_t step = 0; step < 300; ++step) {
        StreamSample& s = gRun[n++];
        s.p = p;
        s.height = f;
        s.visible = true;
        float lowest = 0.0f;
        Vec2 best = dir;
        for (int32_t j = -3; j <= 3; ++j) {
            Vec2 probe = turned(dir, 0.35f * (float)j);
            float h = terrainH(p + 6.0f * probe, 6.0f);
            if (j == -3 || h < lowest) lowest = h, best = probe;
        }
        float slope = (f - lowest) / 6.0f;
        s.white = smoothstep(0.3f, 0.75f, slope);
        float wave = streamWave(6.0f * (float)step, 3.0f * lake.phase);
        s.w = wave * (0.36f * s.white + 0.4f) + 0.72f * s.white + 0.8f;
        if (slope > 0.6f) addCascade(cascades, vec3(p.x, f, p.y), slope);
        if (f < 1.5f) break;                                 // the river's level
        if (step >= 30 && lakeLevel(p) > 0.0f) break;        // another lake
        if (lowest > f - 0.03f) {
            if (++stalls > 8) break;                          // a hollow without an outlet
        } else {
            stalls = 0;
        }
        Vec2 turn = 0.6f * dir + 0.4f * best;
        dir = turn / maxf(length(turn), 1e-4f);
        p = p + 6.0f * dir;
        f = minf(terrainH(p, 6.0f), f + 0.5f);
    }
    appendRibbon(r, gRun, n, 6.0f, 0.0f, true);
}

// ---- Mesh cache ----

struct StreamMesh {
    int32_t kind;      // STREAM_KIND_..., -1 empty
    int64_t key;
    int64_t bx, bz;    // origin block the vertices are local to
    int32_t count;
    Vec3 cascades[4];  // outflows only
    int32_t cascadeCount;
    StreamVertex vertices[STREAM_MESH_VERTICES];
};

struct StreamState {
    StreamMesh meshes[STREAM_MESH_SLOTS];
    int32_t next;
    bool built;  // hash and origin of the last build are valid
    uint64_t hash;
    int64_t bx, bz;
    Vec3 cascades[CASCADE_MAX];
    int32_t cascadeCount;
};
static StreamState gStreams;

void clearStreamMeshes()
{
    for (StreamMesh& m : gStreams.meshes) {
        m.kind = -1;
        m.key = 0;
        m.count = 0;
        m.cascadeCount = 0;
    }
    gStreams.next = 0;
    gStreams.built = false;
    gStreams.cascadeCount = 0;
}

int32_t streamMesh(int32_t kind, int64_t key, const LakeRecord* lake, StreamVertex* out, int32_t capacity,
                   Vec3 cascades[4], int32_t* cascadeCount)
{
    Ribbon r = {out, 0, capacity};
    Cascades c = {};
    if (kind == STREAM_KIND_RILL) rillMesh(&r, key);
    else if (kind == STREAM_KIND_FALL) fallFeedMesh(&r, key);
    else if (kind == STREAM_KIND_OUTFLOW && lake) outflowMesh(&r, &c, *lake);
    for (int32_t i = 0; i < c.count; ++i) cascades[i] = c.points[i];
    *cascadeCount = c.count;
    return r.count;
}

static StreamMesh* findMesh(int32_t kind, int64_t key, const LakeRecord* lake)
{
    for (StreamMesh& m : gStreams.meshes)
        if (m.kind == kind && m.key == key) return &m;
    StreamMesh* m = &gStreams.meshes[gStreams.next];
    gStreams.next = (gStreams.next + 1) % STREAM_MESH_SLOTS;
    m->kind = kind;
    m->key = key;
    m->bx = gWorld.originBx;
    m->bz = gWorld.originBz;
    m->count = streamMesh(kind, key, lake, m->vertices, STREAM_MESH_VERTICES, m->cascades, &m->cascadeCount);
    return m;
}

static uint64_t foldHash(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

bool buildStreamMeshes(Vec2 camera, StreamVertex* out, int32_t* count)
{
    syncFallCaches();
    double Z = worldZ(camera.y);
    int64_t valleys[4];
    int32_t valleyCount = 0;
    int64_t k0 = floorToInt64(Z / 2600.0);
    for (int64_t k = k0 - 2; k <= k0 + 1; ++k)
        if (sideValley(k).active) valleys[valleyCount++] = k;
    int64_t falls[8];
    int32_t fallCount = 0;
    for (int64_t k = floorToInt64((Z - 2000.0) / 240.0); k <= floorToInt64(Z / 240.0 + 8.333333333333334) && fallCount < 8; ++k)
        if (canyonFall(k).active) falls[fallCount++] = k;
    LakeRecord found[8], lakes[4];
    int32_t foundCount = gatherLakes(camera, 3000.0f, 8, found), lakeCount = 0;
    int64_t lakeKeys[4];
    for (int32_t i = 0; i < foundCount && lakeCount < 4; ++i) {
        if (found[i].kind != 0) continue;
        lakeKeys[lakeCount] = found[i].cz + found[i].cx * ((int64_t)1 << 20);
        lakes[lakeCount++] = found[i];
    }

    uint64_t h = 0x14650fb0739d0383ull;
    for (int32_t i = 0; i < lakeCount; ++i) h = foldHash(h, (uint64_t)lakeKeys[i] + 1013904242u);
    for (int32_t i = 0; i < valleyCount; ++i) h = foldHash(h, (uint64_t)valleys[i]);
    for (int32_t i = 0; i < fallCount; ++i) h = foldHash(h, (uint64_t)falls[i] + 1540483477u);
    if (gStreams.built && gStreams.hash == h && gStreams.bx == gWorld.originBx && gStreams.bz == gWorld.originBz) return false;
    gStreams.built = true;
    gStreams.hash = h;
    gStreams.bx = gWorld.originBx;
    gStreams.bz = gWorld.originBz;

    int32_t total = 0;
    gStreams.cascadeCount = 0;
    auto emit = [&](const StreamMesh* m) {
        // Meshes stay in the block they were built in; shift them into the current one.
        float dx = (float)((double)(m->bx - gWorld.originBx) * BLOCK), dz = (float)((double)(m->bz - gWorld.originBz) * BLOCK);
        int32_t n = m->count;
        if (n > STREAM_OUTPUT_MAX - total) n = (STREAM_OUTPUT_MAX - total) / 6 * 6;
        for (int32_t i = 0; i < n; ++i) {
            StreamVertex v = m->vertices[i];
            v.x += dx;
            v.z += dz;
            out[total++] = v;
        }
        for (int32_t i = 0; i < m->cascadeCount && gStreams.cascadeCount < CASCADE_MAX; ++i) {
            Vec3 c = m->cascades[i];
            gStreams.cascades[gStreams.cascadeCount++] = vec3(c.x + dx, c.y, c.z + dz);
        }
    };
    for (int32_t i = 0; i < valleyCount; ++i) emit(findMesh(STREAM_KIND_RILL, valleys[i], nullptr));
    for (int32_t i = 0; i < fallCount; ++i) emit(findMesh(STREAM_KIND_FALL, falls[i], nullptr));
    for (int32_t i = 0; i < lakeCount; ++i) emit(findMesh(STREAM_KIND_OUTFLOW, lakeKeys[i], &lakes[i]));
    *count = total;
    return true;
}

int32_t copyCascades(Vec3* out, int32_t n)
{
    int32_t m = n < gStreams.cascadeCount ? n : gStreams.cascadeCount;
    for (int32_t i = 0; i < m; ++i) out[i] = gStreams.cascades[i];
    return m < 0 ? 0 : m;
}
