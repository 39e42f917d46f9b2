// Ruin records, their cache, their boxes and the ruin queries (processor side). Records keep
// world positions in double precision; boxes and tables are formed in local coordinates of
// the current origin when they are asked for.
#include "world/ruins.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/warmth.h"
#include "world/world_origin.h"


static uint32_t lo32(int64_t v) { return (uint32_t)(uint64_t)v; }
static uint32_t hi32(int64_t v) { return (uint32_t)((uint64_t)v >> 32); }

// ---- Cache ----

// 64 bytes: key, seed tag, and a filled flag in the spare word. The flag keeps a zeroed slot
// from passing for cell (0, 0) of seed 0xffffffff, whose tag seed + 1 wraps to 0.
struct RuinSlot {
    uint64_t key;
    uint32_t tag;
    uint32_t filled;
    RuinRecord record;
};
static_assert(sizeof(RuinRecord) == 48, "a ruin record is 48 bytes");
static_assert(sizeof(RuinSlot) == 64, "a ruin cache slot is 64 bytes");

static RuinSlot gRuinSlots[RUIN_CACHE_SLOTS];
// gRuinCacheBx means something only while this flag is set.
static bool gRuinCacheHasBx;
static int64_t gRuinCacheBx;
static int64_t gRuinRecordsComputed;

// Also drops the remembered origin block, so the next ruinCell call clears once more and stores
// the current one. The count of computed records keeps running.
void clearRuinCache()
{
    for (RuinSlot& s : gRuinSlots) s = RuinSlot{};
    gRuinCacheHasBx = false;
}

int64_t ruinRecordsComputed() { return gRuinRecordsComputed; }

// Kind sits above two 30-bit indices; masking keeps negative indices out of their neighbours'
// bits, so -1 becomes 0x3fffffff. The seed is not part of the key, which is why a slot carries a
// tag as well.
static uint64_t ruinKey(int32_t kind, int64_t i, int64_t j)
{
    return (uint64_t)kind << 60 | ((uint64_t)i & 0x3fffffffu) << 30 | ((uint64_t)j & 0x3fffffffu);
}

static uint32_t ruinSlot(int32_t kind, int64_t i, int64_t j)
{
    // The mask works as a modulo only while RUIN_CACHE_SLOTS is a power of two.
    return lowbias32(hi32(i) * 0x68e31da4u ^ hi32(j) * 0x2c1b3c6du ^ (uint32_t)kind * 0xcb1ab31fu ^ lo32(j) * 0xd8163841u ^
                     lo32(i) * 0x8da6b343u) &
           (RUIN_CACHE_SLOTS - 1);
}

// Mixes seed, kind and both halves of each index with wrapping arithmetic, so a cell gives the
// same hash whenever it is recomputed, whatever the cache held before.
static uint32_t recordHash(int32_t kind, int64_t i, int64_t j)
{
    uint32_t h0 = (gWorld.seed * 0x983bb0c1u - (uint32_t)kind * 0x4f593655u - 0x72451a27u) ^ hi32(i) * 0x68e31da4u ^
                  hi32(j) * 0x2c1b3c6du ^ lo32(j) * 0xd8163841u ^ lo32(i) * 0x8da6b343u;
    return lowbias32(h0);
}

// ---- Records ----

static uint32_t typeHash(uint32_t H) { return lowbias32(H * 0x8da6b343u ^ 0xbddc4742u); }

// The ground must be dry, not too steep for the ruin's size, and (by the climate) jungle.
static bool siteHolds(RuinRecord* r, Vec2 centre, float warmNeeded)
{
    // Samples the centre and four points at 0.8 R, a quarter turn apart; E and F end as the lowest
    // and highest of the five heights.
    float D = terrainH(centre, 6.0f);
    float E = D, F = D;
    for (int32_t k = 0; k < 4; ++k) {
        float a = (float)k * 1.5707964f + 0.4f;
        float h = terrainH(centre + 0.8f * r->R * vec2(cosApprox(a), sinApprox(a)), 6.0f);
        E = minf(E, h);
        F = maxf(F, h);
    }
    // A hall with R = 24 passes with ground from 10 to 33 m but fails from 10 to 35 m. The climate
    // is asked last, only for sites that pass the ground tests.
    if (E < 2.0f || F - E > r->R || !(warmAt(centre, D) > warmNeeded)) return false;
    r->base = E - 0.3f;
    return true;
}

// Each early return leaves active at 0 though type and R are already filled in, so callers must
// test active before using the record.
static RuinRecord computeRuin(int32_t kind, int64_t i, int64_t j)
{
    RuinRecord r = {};
    uint32_t H = recordHash(kind, i, j);
    r.hash = H;
    float t = svRnd(H, 0), u = svRnd(H, 8), v = svRnd(H, 16);
    uint32_t w = H >> 24;
    uint32_t l = typeHash(H);
    float m = svRnd(l, 0);
    // About 45 % of cells draw a pyramid, 35 % a hall and 20 % stones, before the placement tests
    // thin them out.
    if (m < 0.45f) {
        r.type = RUIN_PYRAMID;
        r.R = 28.0f + 14.0f * svRnd(l, 8);
    } else if (m < 0.8f) {
        r.type = RUIN_HALL;
        r.R = 24.0f;
    } else {
        r.type = RUIN_STONES;
        r.R = 14.0f;
    }
    Vec2 centre;
    float warmNeeded;
    if (kind == RUIN_KIND_LAND) {
        if (t > 0.55f) return r;
        // Centres keep 180 m from the cell's edges, so two land ruins are at least 360 m apart.
        // The river cells below use 160 m of 800 m for the same purpose.
        r.x = 1200.0 * (double)i + 180.0 + 840.0 * (double)u;
        r.z = 1200.0 * (double)j + 180.0 + 840.0 * (double)v;
        r.yaw = (float)w * TWO_PI_F / 255.0f;
        centre = vec2(localFromWorldX(r.x), localFromWorldZ(r.z));
        warmNeeded = 0.47f;
    } else {
        if (t > 0.9f) return r;
        r.z = 800.0 * (double)i + 160.0 + 480.0 * (double)u;
        float z = localFromWorldZ(r.z);
        // The position in z is fixed by now, so a cell whose point falls on a canyon or river lake
        // stays empty instead of trying another place.
        if (canyon(z) > 0.02f || lake(z) > 0.02f) return r;
        float rw = riverW(z);
        float fw = valleyFloorW(z);
        float s = v >= 0.5f ? 1.0f : -1.0f;
        // The room left for a random shift away from the water, within 70 % of the floor's
        // half-width. With fw = 150, rw = 12 and R = 24 it is 63 m, which puts the centre 39.6 to
        // 102.6 m from the centre line. At zero the ruin stands at the nearest place.
        float slack = maxf(0.7f * fw - rw - 6.0f - r.R, 0.0f);
        float x = riverX(z) + s * (slack * (float)w / 255.0f + 0.9f * r.R + rw + 6.0f);
        r.x = worldX(x);
        // The ruin's front, its own +x axis, faces the river.
        r.yaw = s > 0.0f ? PI_F : 0.0f;
        centre = vec2(x, z);
        warmNeeded = 0.4f;
    }
    r.active = siteHolds(&r, centre, warmNeeded) ? 1 : 0;
    return r;
}

RuinRecord ruinCell(int32_t kind, int64_t i, int64_t j)
{
    // Checked on every lookup, before the slot is read, so a record placed for another x block is
    // not returned.
    if (!gRuinCacheHasBx || gRuinCacheBx != gWorld.originBx) {
        clearRuinCache();
        // Set after the clearing because clearRuinCache resets it.
        gRuinCacheHasBx = true;
        gRuinCacheBx = gWorld.originBx;
    }
    uint64_t key = ruinKey(kind, i, j);
    uint32_t tag = gWorld.seed + 1u;
    RuinSlot* s = &gRuinSlots[ruinSlot(kind, i, j)];
    // Each cell has exactly one possible slot; a cell that shares it simply overwrites the older
    // record, which is recomputed when asked for again.
    if (!s->filled || s->key != key || s->tag != tag) {
        s->record = computeRuin(kind, i, j);
        s->key = key;
        s->tag = tag;
        s->filled = 1u;
        ++gRuinRecordsComputed;
    }
    // Returned by value, so later lookups that reuse the slot do not change what the caller holds.
    return s->record;
}

// ---- Boxes ----

struct BoxWriter {
    // The caller's array; entries 0 to count - 1 are filled.
    RuinBox* out;
    int32_t capacity, count;
    float x0, z0, base;  // ruin centre (local) and ground level
    float yaw, cy, sy;   // ruin rotation
};

// A box given in ruin coordinates (a along the ruin's front axis, y up from its base, c across).
static void addBox(BoxWriter* w, float a, float y, float c, float hx, float hy, float hz, float material, float tone,
                   float shade, float yaw)
{
    // Boxes beyond the capacity are dropped silently, so a new element must keep each ruin within
    // RUIN_BOXES_MAX.
    if (w->count >= w->capacity) return;
    RuinBox& b = w->out[w->count++];
    // Rotates (a, c) by the ruin's yaw: at yaw 0 the front axis a runs along +x, at pi along -x.
    // ruinTopAt applies the inverse with the box's own yaw, so both must keep the same sense of
    // rotation.
    b.x = w->x0 + a * w->cy - c * w->sy;
    b.y = w->base + y;
    b.z = w->z0 + a * w->sy + c * w->cy;
    b.yaw = w->yaw + yaw;
    b.hx = hx, b.hy = hy, b.hz = hz;
    b.material = material;
    b.shade = shade;
    b.tone = tone;
    b.unused0 = 0.0f, b.unused1 = 0.0f;
}

// The salt separates groups of elements, so tier 2 and fallen block 2 of one ruin draw different
// numbers.
static uint32_t elementHash(uint32_t e, uint32_t index, uint32_t salt) { return lowbias32(e ^ index ^ salt); }

static float signOf(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// Writes two boxes for each of 5 to 8 tiers, ten loose blocks and two boxes on top, at most 28.
static void pyramidBoxes(BoxWriter* w, float R, uint32_t c, uint32_t e, int32_t di)
{
    int32_t n = 5 + di;
    float f = 3.8f + 1.8f * svRnd(c, 8);
    float m = (R - 6.0f) / 1.2f;
    float l2 = 0.9f * f;
    float nf = (float)n;
    // Half-width of tier k, shrinking evenly from m towards 0.38 m at k = n. That last value is
    // needed too, as the inner edge of the top tier's stair and ledge.
    auto tierHalf = [&](int32_t k) { return (1.0f - 0.62f * (float)k / nf) * m; };
    for (int32_t k = 0; k < n; ++k) {
        uint32_t A = elementHash(e, (uint32_t)k * 0x8da6b343u, 0x8842a8c3u);
        float foot = k == 0 ? 3.0f : 0.0f;  // the lowest tier reaches 3 m into the ground
        float rk = tierHalf(k), rk1 = tierHalf(k + 1);
        // Puts the top of tier k at (k + 1) f whatever the foot: with f = 4 the lowest tier has
        // its centre at 0.5 and half height 3.5, so it spans -3 to 4.
        float y = (float)k * f + (f - foot) / 2.0f;
        addBox(w, 0.0f, y, 0.0f, rk, (f + foot) / 2.0f, rk, 0.0f, 0.35f + 0.5f * svRnd(A, 0), svRnd(A, 0), 0.0f);
        // The stair runs on the front side from 0.15 m inside the next tier's face to l2 beyond
        // this one. Its top lies 0.08 m above the tier's, which keeps the two surfaces from
        // coinciding.
        addBox(w, (rk1 - 0.15f + rk + l2) / 2.0f, y + 0.04f, 0.0f, (l2 + rk - rk1 + 0.15f) / 2.0f, (f + foot) / 2.0f + 0.04f,
               0.12f * m + 0.75f, 1.0f, 0.3f, svRnd(A, 8), 0.0f);
    }
    for (int32_t s = 0; s < 10; ++s) {
        uint32_t T = elementHash(e, (uint32_t)s * 0x8da6b343u, 0x9b8f0269u);
        float g = svRnd(T, 8) * TWO_PI_F;
        float q = 0.4f + 0.7f * svRnd(T, 24);
        float cg = cosApprox(g), sg = sinApprox(g);
        float a, y, cc;
        if (s < 4) {
            // On the ground round the base.
            float rad = m + 1.5f + 3.0f * svRnd(T, 16);
            a = rad * cg, y = 0.6f * q, cc = rad * sg;
        } else {
            // On a ledge, on the square ring between two tiers.
            int32_t k = (int32_t)((float)(T & 255u) * nf * 0.99f / 255.0f);
            float rad = (tierHalf(k) + tierHalf(k + 1)) / 2.0f;
            // The larger component is moved out to the side of the square: for a direction (0.8,
            // 0.6) and rad = 10 the block lies at (10, 6), not on a circle that would cut into the
            // tier above.
            if (absf(cg) > absf(sg)) a = signOf(cg) * rad, cc = rad * sg;
            else a = rad * cg, cc = signOf(sg) * rad;
            // The ledge of tier k is at (k + 1) f; with a half height of 0.7 q the block sinks 0.1
            // q into it.
            y = 0.6f * q + (float)(k + 1) * f;
        }
        float yaw = svRnd(typeHash(T), 0) * PI_F;
        addBox(w, a, y, cc, 1.3f * q, 0.7f * q, q, 0.0f, 0.7f, svRnd(T, 0), yaw);
    }
    addBox(w, 0.0f, nf * f + 2.2f, 0.0f, 0.266f * m, 2.2f, 0.266f * m, 0.0f, 0.5f, svRnd(c, 4), 0.0f);
    // Its lower edge is 4.4 m above the last tier, exactly the top of the box before it; change
    // the two heights together.
    addBox(w, -0.076f * m, nf * f + 6.2f, 0.0f, 0.4f, 1.8f, 0.228f * m, 0.0f, 0.4f, svRnd(c, 12), 0.0f);
}

// At most 34 boxes: the platform, 24 walls, six pillars and three for the gate.
static void hallBoxes(BoxWriter* w, uint32_t c, uint32_t e)
{
    // Spans -3 to 1.2 m, so walls and pillars add 1.2 to their half height to stand on its
    // surface.
    addBox(w, 0.0f, -0.9f, 0.0f, 18.0f, 2.1f, 12.0f, 0.0f, 0.6f, svRnd(c, 0), 0.0f);
    // Walls of a grid of 3 x 2 rooms; some have fallen.
    for (uint32_t g = 0; g < 2; ++g) {
        for (uint32_t k = 0; k < 3; ++k) {
            for (uint32_t q = 0; q < 4; ++q) {
                uint32_t M = elementHash(e, q * 0xd8163841u, g * 0xa8f3d4c9u + k * 0x8da6b343u);
                if (svRnd(M, 0) < 0.3f) continue;
                float h = 0.6f + 1.75f * svRnd(M, 8);
                // Rooms have their centres at a = -11, -2 and 7 and c = -5 and 5. Elements 0 and 1
                // of q are walls along a, 2 and 3 walls along c; neighbouring rooms do not share a
                // wall.
                float s = (q & 1u) ? 3.8f : -3.8f;
                float a = 9.0f * (float)k - 11.0f, cc = 10.0f * (float)g - 5.0f;
                float tone = 0.4f + 0.5f * svRnd(M, 16);
                if (q < 2) addBox(w, a, h + 1.2f, cc + s, 4.2f, h, 0.45f, 0.0f, tone, svRnd(M, 0), 0.0f);
                else addBox(w, a + s, h + 1.2f, cc, 0.45f, h, 4.2f, 0.0f, tone, svRnd(M, 0), 0.0f);
            }
        }
    }
    for (uint32_t k = 0; k < 6; ++k) {
        uint32_t K = elementHash(e, k * 0x8da6b343u, 0x48f46acbu);
        if (svRnd(K, 0) < 0.2f) continue;
        float h = 1.0f + 1.5f * svRnd(K, 8);
        addBox(w, 14.5f, h + 1.2f, 3.6f * (float)k - 9.0f, 0.45f, h, 0.45f, 0.0f, 0.3f + 0.4f * svRnd(K, 16), svRnd(K, 0), 0.0f);
    }
    // The posts stand beyond the platform's edge at 18 m, so they start at ground level and end at
    // 5 m, where the lintel's lower edge lies.
    addBox(w, 19.5f, 2.5f, -2.2f, 0.7f, 2.5f, 0.7f, 0.0f, 0.4f, svRnd(c, 3), 0.0f);
    addBox(w, 19.5f, 2.5f, 2.2f, 0.7f, 2.5f, 0.7f, 0.0f, 0.4f, svRnd(c, 5), 0.0f);
    if (svRnd(c, 20) < 0.6f) addBox(w, 19.5f, 5.4f, 0.0f, 0.8f, 0.4f, 3.2f, 0.0f, 0.6f, svRnd(c, 7), 0.0f);
}

static void stoneBoxes(BoxWriter* w, uint32_t e, int32_t di)
{
    int32_t n = 3 + di;
    for (int32_t k = 0; k < n; ++k) {
        uint32_t G = elementHash(e, (uint32_t)k * 0x8da6b343u, 0xb9d29d55u);
        float angle = svRnd(G, 0) * TWO_PI_F;
        float dist = 3.0f + 8.0f * svRnd(G, 8);
        float o = 1.4f * svRnd(G, 24);
        // The slab spans -1 to 2 o + 0.8 m, so its foot stays buried 1 m deep whatever its height.
        addBox(w, cosApprox(angle) * dist, o - 0.1f, sinApprox(angle) * dist, 1.5f + 3.0f * svRnd(G, 16), o + 0.9f, 0.4f, 0.0f,
               0.5f + 0.4f * svRnd(G, 4), svRnd(G, 0), svRnd(typeHash(G), 0) * PI_F);
    }
    for (int32_t k = 0; k < 2; ++k) {
        uint32_t P = elementHash(e, (uint32_t)k * 0x8da6b343u, 0x2ab0cfdfu);
        float b = svRnd(P, 0) * TWO_PI_F;
        float o = 2.0f + 5.0f * svRnd(P, 8);
        addBox(w, cosApprox(b) * o, 1.4f, sinApprox(b) * o, 0.35f, 1.9f, 0.7f, 0.0f, 0.3f, svRnd(P, 0), svRnd(P, 16) * PI_F);
        addBox(w, cosApprox(b + 2.0f) * o, 0.3f, sinApprox(b + 2.0f) * o, 1.1f, 0.7f, 0.8f, 0.0f, 0.7f, svRnd(P, 0),
               svRnd(P, 24) * PI_F);
    }
}

// The shape follows from the record's hash alone, so the boxes drawn and those tested by ruinTopAt
// agree. Positions belong to the origin at the time of the call and must be rebuilt after it
// moves.
int32_t ruinBoxes(const RuinRecord& record, RuinBox* out, int32_t capacity)
{
    if (!record.active || capacity <= 0) return 0;
    BoxWriter w = {};
    w.out = out;
    w.capacity = capacity;
    w.x0 = localFromWorldX(record.x);
    w.z0 = localFromWorldZ(record.z);
    w.base = record.base;
    w.yaw = record.yaw;
    w.cy = cosApprox(record.yaw);
    w.sy = sinApprox(record.yaw);
    uint32_t l = typeHash(record.hash);
    uint32_t c = typeHash(l);
    uint32_t e = c * 0xcb1ab31fu;
    // Extra tiers or slabs; the factor is just under 4 / 255, so a byte of 255 still gives 3.
    int32_t di = (int32_t)(0.01564706f * (float)(c & 255u));  // 0..3
    if (record.type == RUIN_PYRAMID) pyramidBoxes(&w, record.R, c, e, di);
    else if (record.type == RUIN_HALL) hallBoxes(&w, c, e);
    else stoneBoxes(&w, e, di);
    return w.count;
}

// ---- Queries ----

struct CellWindow {
    int64_t river0, river1;  // river cells
    int64_t landI0, landI1;  // land cells along x (outer)
    int64_t landJ0, landJ1;  // land cells along z (inner)
};

// The cells that can hold a ruin centre within r of the world point (X, Z).
static CellWindow windowAround(double X, double Z, double r)
{
    CellWindow w;
    // Bounds are inclusive, and floor rather than truncation keeps negative cells right: Z = 100
    // with r = 1500 gives river cells -2 to 2. Cells at the edge can hold centres farther than r,
    // so callers test the distance themselves.
    w.river0 = floorToInt64((Z - r) / 800.0), w.river1 = floorToInt64((Z + r) / 800.0);
    w.landI0 = floorToInt64((X - r) / 1200.0), w.landI1 = floorToInt64((X + r) / 1200.0);
    w.landJ0 = floorToInt64((Z - r) / 1200.0), w.landJ1 = floorToInt64((Z + r) / 1200.0);
    return w;
}

// Visits the active ruins of the window: river cells first, then land cells.
template <typename Visit>
static void visitRuins(const CellWindow& w, Visit visit)
{
    for (int64_t i = w.river0; i <= w.river1; ++i) {
        RuinRecord r = ruinCell(RUIN_KIND_RIVER, i, 0);
        if (r.active) visit(r);
    }
    for (int64_t i = w.landI0; i <= w.landI1; ++i) {
        for (int64_t j = w.landJ0; j <= w.landJ1; ++j) {
            RuinRecord r = ruinCell(RUIN_KIND_LAND, i, j);
            if (r.active) visit(r);
        }
    }
}

static double horizontalDistance(const RuinRecord& r, double X, double Z)
{
    // The difference is taken in double and only then narrowed, so far from the world's origin the
    // distance keeps its precision.
    double dx = r.x - X, dz = r.z - Z;
    return (double)sqrtf32((float)(dx * dx + dz * dz));
}

int32_t gatherRuins(Vec2 camera, float radius, RuinBox* boxes, int32_t boxCapacity, Vec4* table, int32_t tableCapacity,
                    int32_t* ruinCount)
{
    struct Candidate {
        RuinRecord record;
        double distance;
    };
    Candidate list[RUIN_GATHER_MAX];
    int32_t count = 0;
    double X = worldX(camera.x), Z = worldZ(camera.y);
    visitRuins(windowAround(X, Z, radius), [&](const RuinRecord& r) {
        double d = horizontalDistance(r, X, Z);
        if (d <= radius && count < RUIN_GATHER_MAX) list[count++] = Candidate{r, d};
    });
    // Stable insertion sort: equal distances keep the order in which the cells were visited.
    for (int32_t i = 1; i < count; ++i) {
        Candidate c = list[i];
        int32_t k = i;
        while (k > 0 && c.distance < list[k - 1].distance) {
            list[k] = list[k - 1];
            --k;
        }
        list[k] = c;
    }
    int32_t written = 0, sites = 0;
    // Each ruin needs 40 free slots to start, but written advances only by the boxes it really
    // used.
    for (int32_t i = 0; i < count && sites < tableCapacity && boxCapacity - written >= RUIN_BOXES_MAX; ++i) {
        const RuinRecord& r = list[i].record;
        table[sites++] = Vec4{localFromWorldX(r.x), localFromWorldZ(r.z), r.R, 0.0f};
        written += ruinBoxes(r, boxes + written, RUIN_BOXES_MAX);
    }
    *ruinCount = sites;
    return written;
}

float nearestRuinDistance(float x, float z)
{
    double X = worldX(x), Z = worldZ(z);
    double best = 1e9;
    visitRuins(windowAround(X, Z, 1500.0), [&](const RuinRecord& r) {
        double d = horizontalDistance(r, X, Z);
        if (d <= 1500.0 && d < best) best = d;
    });
    return (float)best;
}

bool nearestRuin(float x, float z, Vec3* position, float* R)
{
    double X = worldX(x), Z = worldZ(z);
    double best = 1e8;
    RuinRecord found = {};
    visitRuins(windowAround(X, Z, 2500.0), [&](const RuinRecord& r) {
        double d = horizontalDistance(r, X, Z);
        // The strict comparison keeps the ruin visited first when two are equally far, so a river
        // ruin wins over a land ruin.
        if (d <= 2500.0 && d < best) {
            best = d;
            found = r;
        }
    });
    // The zeroed record doubles as the mark for nothing found; position and R are then left
    // untouched.
    if (!found.active) return false;
    *position = vec3(localFromWorldX(found.x), found.base, localFromWorldZ(found.z));
    *R = found.R;
    return true;
}

bool riverRuin(int64_t i, RiverRuin* out)
{
    RuinRecord r = ruinCell(RUIN_KIND_RIVER, i, 0);
    if (!r.active) return false;
    out->x = r.x;
    out->z = r.z;
    out->R = r.R;
    out->building = r.type != RUIN_STONES;
    return true;
}

float ruinTopAt(float x, float z)
{
    double X = worldX(x), Z = worldZ(z);
    // A window of 60 m round the point covers every ruin's reach (R + 4 is at most 46 m).
    CellWindow w;
    // Z / 800 + 0.075 is (Z + 60) / 800 written out; the fractions in the land bounds likewise
    // stand for 60 m.
    w.river0 = floorToInt64((Z - 60.0) / 800.0), w.river1 = floorToInt64(Z / 800.0 + 0.075);
    w.landI0 = floorToInt64((X - 60.0) / 1200.0), w.landI1 = floorToInt64(X / 1200.0 + 0.05);
    w.landJ0 = floorToInt64((Z - 60.0) / 1200.0), w.landJ1 = floorToInt64(Z / 1200.0 + 0.05);
    float top = -1e9f;
    visitRuins(w, [&](const RuinRecord& r) {
        // Skips building the boxes of ruins that are too far away to matter.
        if (horizontalDistance(r, X, Z) > (double)(r.R + 4.0f)) return;
        RuinBox boxes[RUIN_BOXES_MAX];
        int32_t n = ruinBoxes(r, boxes, RUIN_BOXES_MAX);
        for (int32_t i = 0; i < n; ++i) {
            const RuinBox& b = boxes[i];
            float dx = x - b.x, dz = z - b.z;
            float cb = cosApprox(b.yaw), sb = sinApprox(b.yaw);
            // The offset in the box's own axes, which reduces the test to comparisons with the
            // half extents.
            float a = dx * cb + dz * sb, c = -dx * sb + dz * cb;
            if (absf(a) <= b.hx + 1.0f && absf(c) <= b.hz + 1.0f) top = maxf(top, b.y + b.hy);
        }
    });
    return top;
}

float ruinClear(Vec2 p, const Vec4* table, int32_t count)
{
    float clear = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        Vec4 r = table[i];
        // The table's third component is the radius and its second the local z. For R = 20 the
        // weight is 1 up to 17 m, 0.5 at 20.5 m and 0 from 24 m; taking the maximum keeps
        // overlapping ruins from adding up beyond 1.
        clear = maxf(clear, 1.0f - smoothstep(0.85f * r.z, 1.2f * r.z, distance(p, vec2(r.x, r.y))));
    }
    return clear;
}
