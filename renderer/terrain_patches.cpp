// Quadtree patch selection over the camera's surroundings, the height bands of its squares, and
// the checkerboard grid mesh.
#include "renderer/terrain_patches.h"
#include "platform/memory.h"
#include "base/hash_mix.h"
#include "base/math_approx.h"
#include "base/small_math.h"
#include "world/mountain_lakes.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

static const float kRootSize = 16384.0f;  // metres, level 8
static const float kBoxBottom = -10.0f;   // terrain heights are taken to lie in this band
static const float kBoxTop = 1600.0f;

// ---- Height bands of squares ----
// A square's band comes from the world's own terrain heights on a grid of samples, for every whole
// octave count the mesh may use there (its fractional count lies between two whole ones, and the
// height grows with the mountains' value, so the band of the two whole counts holds it). The
// ground between the samples can rise above the highest sample by a part of the largest step
// between neighbouring samples: the margin is that whole step and half a metre more, which also
// covers the shader's float rounding. Each of 8 x 8 parts of the square keeps its own floor and
// ceiling with the steps inside it; the square's band holds them all. A square keeps the band of
// the octave counts asked so far; when the camera has moved so far that it holds counts no longer
// asked for, it starts again.
enum {
    BAND_SAMPLES_MIN = 17,       // per side of a square
    BAND_SAMPLES_MAX = 65,
    BAND_MAX_OCTAVES = 8,
    BAND_SLOTS = 4096,
    BAND_WAYS = 4,               // a square may take any slot of the four of its hash
    FLOOR_SIDE = 8,
    FLOOR_COUNT = FLOOR_SIDE * FLOOR_SIDE,
};
static const float kBandMargin = 0.5f;    // metres beyond the largest step between samples
static const float kBandSpacing = 32.0f;  // metres between samples, as far as the most samples allow

struct SquareBand {
    uint64_t tag;      // seed + 1 of the world the band belongs to; anything else is an empty slot
    int64_t ix, iz;    // the square's corner in world coordinates, in multiples of its size
    int32_t size;      // metres
    uint32_t known;    // bit k: the band holds the ground at k octaves
    uint32_t lastUse;  // lookup counter, to choose which slot to reuse
    float lo, hi;      // metres, margins included
    float floors[FLOOR_COUNT], ceilings[FLOOR_COUNT];
};

struct BandCache {
    SquareBand slots[BAND_SLOTS];
    uint32_t uses;
};
static BandCache gBands;

static void dropPendingBand();

void clearPatchBands()
{
    for (SquareBand& b : gBands.slots) b.tag = 0;
    dropPendingBand();
}

static SquareBand* bandSlot(int64_t ix, int64_t iz, int32_t size)
{
    uint64_t tag = (uint64_t)gWorld.seed + 1u;
    uint32_t h = mixBits32((uint32_t)ix * 0x9E3779B1u ^ mixBits32((uint32_t)iz ^ (uint32_t)(ix >> 32) * 31u) ^
                           (uint32_t)(iz >> 32) ^ (uint32_t)size * 0x85EBCA77u);
    SquareBand* set = &gBands.slots[(h & (BAND_SLOTS / BAND_WAYS - 1)) * BAND_WAYS];
    gBands.uses += 1;
    SquareBand* oldest = set;
    for (int32_t i = 0; i < BAND_WAYS; ++i) {
        SquareBand* b = &set[i];
        if (b->tag == tag && b->ix == ix && b->iz == iz && b->size == size) {
            b->lastUse = gBands.uses;
            return b;
        }
        if (oldest->tag == tag && (b->tag != tag || b->lastUse < oldest->lastUse)) oldest = b;
    }
    oldest->tag = tag;
    oldest->ix = ix;
    oldest->iz = iz;
    oldest->size = size;
    oldest->known = 0;
    oldest->lastUse = gBands.uses;
    return oldest;
}

// Samples per side of a square: a sample every 32 m, at least 17 and at most 65 (both one more
// than a multiple of the parts per side).
static int32_t bandSamples(float size)
{
    int32_t n = (int32_t)(size / kBandSpacing) + 1;
    return n < BAND_SAMPLES_MIN ? BAND_SAMPLES_MIN : n > BAND_SAMPLES_MAX ? BAND_SAMPLES_MAX : n;
}

// Per sample: the lowest and highest height the shader can draw there, for one octave count.
struct BandSamples {
    float low[BAND_SAMPLES_MAX * BAND_SAMPLES_MAX];
    float high[BAND_SAMPLES_MAX * BAND_SAMPLES_MAX];
};
static BandSamples gSamples;

// The square being sampled: its samples fill gSamples row by row, a few rows a call, so that no
// call pays for a whole square of up to 4225 heights. One square is sampled at a time; a square
// whose band is asked for while another is under way waits for it.
struct PendingBand {
    bool active;
    uint64_t tag;
    int64_t ix, iz;
    int32_t size;
    int32_t k;
    float x, z;     // local corner when it started
    int32_t rows;   // rows sampled
};
static PendingBand gPending;

static void dropPendingBand() { gPending.active = false; }

// Samples whole rows of the pending square while the budget lasts (a budget above 0 pays for one
// more row); true when the square is complete.
static bool sampleRows(int32_t* budget)
{
    PendingBand& q = gPending;
    const int32_t n = bandSamples((float)q.size);
    const float size = (float)q.size;
    while (q.rows < n && *budget > 0) {
        int32_t j = q.rows++;
        *budget -= n;
        for (int32_t i = 0; i < n; ++i) {
            Vec2 p = vec2(q.x + size * (float)i / (float)(n - 1), q.z + size * (float)j / (float)(n - 1));
            // The shader knows only the lakes of its table: it draws this ground with the lake
            // or, when the lake is not among them, without.
            float carve = sideCarve(p);
            float open = mainH0(p, (float)q.k);
            float level;
            float withIt = minf(withLake(p, open, &level), carve);
            float without = minf(open, carve);
            gSamples.low[j * n + i] = minf(withIt, without);
            gSamples.high[j * n + i] = maxf(withIt, without);
        }
    }
    return q.rows >= n;
}

// Widens the band of the square to hold the sampled ground at k octaves.
static void finishBand(SquareBand* b, int32_t n, int32_t k)
{
    const float* low = gSamples.low;
    const float* high = gSamples.high;
    const int32_t part = (n - 1) / FLOOR_SIDE;  // sample intervals per part
    bool first = b->known == 0;
    for (int32_t f = 0; f < FLOOR_COUNT; ++f) {
        int32_t i0 = (f % FLOOR_SIDE) * part, j0 = (f / FLOOR_SIDE) * part;
        float partLow = 3e38f, partHigh = -3e38f, step = 0.0f;
        for (int32_t j = j0; j <= j0 + part; ++j)
            for (int32_t i = i0; i <= i0 + part; ++i) {
                int32_t c = j * n + i;
                partLow = minf(partLow, low[c]);
                partHigh = maxf(partHigh, high[c]);
                if (i < i0 + part) step = maxf(step, maxf(absf(low[c + 1] - low[c]), absf(high[c + 1] - high[c])));
                if (j < j0 + part) step = maxf(step, maxf(absf(low[c + n] - low[c]), absf(high[c + n] - high[c])));
            }
        float floorHeight = partLow - step - kBandMargin, ceiling = partHigh + step + kBandMargin;
        b->floors[f] = first ? floorHeight : minf(b->floors[f], floorHeight);
        b->ceilings[f] = first ? ceiling : maxf(b->ceilings[f], ceiling);
    }
    b->lo = b->floors[0];
    b->hi = b->ceilings[0];
    for (int32_t f = 1; f < FLOOR_COUNT; ++f) {
        b->lo = minf(b->lo, b->floors[f]);
        b->hi = maxf(b->hi, b->ceilings[f]);
    }
    b->known |= 1u << k;
}

// Carries the pending square on; when it completes, its band takes it in. False while it is
// still under way.
static bool advancePending(int32_t* budget)
{
    PendingBand& q = gPending;
    if (!q.active) return true;
    if (!sampleRows(budget)) return false;
    q.active = false;
    if (q.tag != (uint64_t)gWorld.seed + 1u) return true;  // another world since
    SquareBand* b = bandSlot(q.ix, q.iz, q.size);
    if (!(b->known >> q.k & 1u)) finishBand(b, bandSamples((float)q.size), q.k);
    return true;
}

// The band of a square for the octave counts kLo..kHi, or false when the budget is spent.
static const SquareBand* squareBand(float x, float z, float size, int32_t kLo, int32_t kHi, int32_t* budget)
{
    if (kLo < 1) kLo = 1;
    if (kHi > BAND_MAX_OCTAVES) kHi = BAND_MAX_OCTAVES;
    int64_t ix = floorToInt64(worldX(x) / (double)size + 0.5);
    int64_t iz = floorToInt64(worldZ(z) / (double)size + 0.5);
    SquareBand* b = bandSlot(ix, iz, (int32_t)size);
    uint32_t wanted = 0;
    for (int32_t k = kLo; k <= kHi; ++k) wanted |= 1u << k;
    uint32_t near = wanted | wanted << 1 | wanted >> 1;
    if (b->known & ~near) b->known = 0;  // counts of a view long gone would widen the band
    for (int32_t k = kLo; k <= kHi; ++k) {
        if (b->known >> k & 1u) continue;
        // The square under way first (it may be this one); then this one, row by row.
        if (*budget <= 0 || !advancePending(budget)) return nullptr;
        b = bandSlot(ix, iz, (int32_t)size);
        if (b->known >> k & 1u) continue;
        if (*budget <= 0) return nullptr;
        gPending = PendingBand{true, (uint64_t)gWorld.seed + 1u, ix, iz, (int32_t)size, k, x, z, 0};
        if (!advancePending(budget)) return nullptr;
        b = bandSlot(ix, iz, (int32_t)size);
    }
    return b;
}

// Squares of a size no patch has, so that their octave counts never mix with a patch's.
static const float kTopSquare = 1536.0f;  // metres; 49 samples per side

bool groundTop(float x, float z, float extent, int32_t k, int32_t* budget, float* top)
{
    double x0 = worldX(x), z0 = worldZ(z);
    int64_t i0 = floorToInt64(x0 / kTopSquare), i1 = floorToInt64((x0 + extent) / kTopSquare);
    int64_t j0 = floorToInt64(z0 / kTopSquare), j1 = floorToInt64((z0 + extent) / kTopSquare);
    bool complete = true;
    *top = -3e38f;
    for (int64_t j = j0; j <= j1; ++j)
        for (int64_t i = i0; i <= i1; ++i) {
            float sx = localFromWorldX((double)i * kTopSquare), sz = localFromWorldZ((double)j * kTopSquare);
            const SquareBand* b = squareBand(sx, sz, kTopSquare, k, k, budget);
            if (!b) {
                complete = false;
                continue;
            }
            *top = maxf(*top, b->hi);
        }
    return complete;
}

bool patchHeightBand(float x, float z, float size, int32_t kLo, int32_t kHi, int32_t* budget, float* lo, float* hi)
{
    const SquareBand* b = squareBand(x, z, size, kLo, kHi, budget);
    if (!b) return false;
    *lo = b->lo;
    *hi = b->hi;
    return true;
}

bool reservePatches(PatchList* list, int32_t n)
{
    if (n <= list->capacity) return true;
    int32_t capacity = list->capacity < 16 ? 16 : list->capacity;
    while (capacity < n) capacity *= 2;
    size_t oldCount = (size_t)list->capacity;
    TerrainPatch* items = (TerrainPatch*)memRealloc(list->items, oldCount * sizeof(TerrainPatch),
                                                    (size_t)capacity * sizeof(TerrainPatch));
    if (!items) return false;
    list->items = items;
    float* distances = (float*)memRealloc(list->distances, oldCount * sizeof(float), (size_t)capacity * sizeof(float));
    if (!distances) return false;
    list->distances = distances;
    list->capacity = capacity;
    return true;
}

struct Selection {
    float cx, cz;
    float radius;
    float baseSize;
    float thresholds[PATCH_MAX_LEVEL + 2];  // index k: the distance beyond which level k-1 suffices
    float planes[5][4];
    PatchCulling culling;
    int32_t budget;  // terrain heights still to be computed for bands in this call
    PatchList* out;
};

// The band of a patch as the selection saw it: kept beside the list (same index) for the hidden
// ground.
struct PatchBand {
    bool known;
    float lo, hi;
    float floors[FLOOR_COUNT];
    float ceilings[FLOOR_COUNT];
};

struct EmittedBands {
    PatchBand* items;
    int32_t capacity;
    PatchBand last;  // of the last square that patchVisible looked at
};
static EmittedBands gEmitted;

static bool reserveBands(int32_t n)
{
    if (n <= gEmitted.capacity) return true;
    int32_t capacity = gEmitted.capacity < 64 ? 64 : gEmitted.capacity;
    while (capacity < n) capacity *= 2;
    PatchBand* items = (PatchBand*)memRealloc(gEmitted.items, (size_t)gEmitted.capacity * sizeof(PatchBand),
                                              (size_t)capacity * sizeof(PatchBand));
    if (!items) return false;
    gEmitted.items = items;
    gEmitted.capacity = capacity;
    return true;
}

static float squareDistance(const Selection& s, float x, float z, float size)
{
    float dx = maxf(maxf(x - s.cx, s.cx - (x + size)), 0.0f);
    float dz = maxf(maxf(z - s.cz, s.cz - (z + size)), 0.0f);
    return sqrtf32(dx * dx + dz * dz);
}

static bool boxVisible(const Selection& s, float x, float z, float size, float bottom, float top)
{
    for (int32_t i = 0; i < 5; ++i) {
        const float* p = s.planes[i];
        float px = p[0] > 0.0f ? x + size : x;
        float py = p[1] > 0.0f ? top : bottom;
        float pz = p[2] > 0.0f ? z + size : z;
        if (p[0] * px + p[1] * py + p[2] * pz + p[3] < 0.0f) return false;
    }
    return true;
}

static bool squareVisible(const Selection& s, float x, float z, float size)
{
    return boxVisible(s, x, z, size, kBoxBottom, kBoxTop);
}

// Whole octave counts from `from` up to the first at or above the mesh's count at distance d,
// with a little room for the shader's rounding: compared with powers of two, so that every build
// takes the same decision.
static int32_t octavesAbove(float d, float scale, int32_t most)
{
    d = maxf(d, 1.0f);
    int32_t k = 1;
    while (k < most && d * (float)(1 << k) < scale * 1.01f) ++k;
    return k;
}

static int32_t octavesBelow(float d, float scale)
{
    d = maxf(d, 1.0f);
    int32_t k = BAND_MAX_OCTAVES;
    while (k > 1 && d * (float)(1 << k) * 1.01f > scale) --k;
    return k;
}

static int32_t mostOctaves(const PatchCulling& c)
{
    int32_t most = (int32_t)c.maxOctaves;
    if ((float)most < c.maxOctaves) ++most;
    return most > BAND_MAX_OCTAVES ? BAND_MAX_OCTAVES : most < 1 ? 1 : most;
}

// Whether the mesh of a patch can reach the view: its band, within the band every patch is
// assumed to lie in, against the view. Unknown bands (budget spent) count as the whole band. The
// band looked at stays in the selection for emit.
static bool patchVisible(Selection& s, float x, float z, float size, float d)
{
    gEmitted.last.known = false;
    if (!squareVisible(s, x, z, size)) return false;
    if (s.culling.octaveScale <= 0.0f) return true;
    float fx = maxf(absf(x - s.cx), absf(x + size - s.cx));
    float fz = maxf(absf(z - s.cz), absf(z + size - s.cz));
    float far = sqrtf32(fx * fx + fz * fz);
    int32_t kLo = octavesBelow(far, s.culling.octaveScale);
    int32_t kHi = octavesAbove(d, s.culling.octaveScale, mostOctaves(s.culling));
    if (kLo > kHi) kLo = kHi;
    const SquareBand* b = squareBand(x, z, size, kLo, kHi, &s.budget);
    if (!b) return true;
    PatchBand& band = gEmitted.last;
    band.known = true;
    band.lo = b->lo;
    band.hi = b->hi;
    for (int32_t f = 0; f < FLOOR_COUNT; ++f) band.floors[f] = b->floors[f], band.ceilings[f] = b->ceilings[f];
    float lo = b->lo, hi = b->hi;
    // Never more than the whole band: a patch drawn now was drawn before.
    lo = minf(maxf(lo, kBoxBottom), kBoxTop);
    hi = minf(maxf(hi, kBoxBottom), kBoxTop);
    return boxVisible(s, x, z, size, lo, hi);
}

static void emit(Selection& s, float x, float z, float size, int32_t level, float distance)
{
    PatchList* list = s.out;
    if (list->count >= list->capacity && !reservePatches(list, list->count + 1)) return;
    if (!reserveBands(list->capacity)) return;
    list->items[list->count] = TerrainPatch{x, z, size, (float)level};
    list->distances[list->count] = distance;
    gEmitted.items[list->count] = gEmitted.last;
    list->count++;
}

// True when handled (drawn or rejected); false when the square is too far for its level, so that
// its parent draws it as it is.
static bool visit(Selection& s, float x, float z, int32_t level)
{
    float size = s.baseSize * (float)(1 << level);
    float d = squareDistance(s, x, z, size);
    if (d > s.thresholds[level + 1]) return false;
    if (d > s.radius || !squareVisible(s, x, z, size)) return true;
    if (level == 0 || d > s.thresholds[level]) {
        if (patchVisible(s, x, z, size, d)) emit(s, x, z, size, level, d);
        return true;
    }
    float half = size * 0.5f;
    const float offsets[4][2] = {{0.0f, 0.0f}, {half, 0.0f}, {0.0f, half}, {half, half}};
    for (int32_t q = 0; q < 4; ++q) {
        float qx = x + offsets[q][0];
        float qz = z + offsets[q][1];
        if (visit(s, qx, qz, level - 1)) continue;
        float qd = squareDistance(s, qx, qz, half);
        if (qd <= s.radius && patchVisible(s, qx, qz, half, qd)) emit(s, qx, qz, half, level - 1, qd);
    }
    return true;
}

// Stable insertion sort by distance: equal distances keep their order. The bands go along.
static void sortByDistance(PatchList* list)
{
    for (int32_t i = 1; i < list->count; ++i) {
        TerrainPatch item = list->items[i];
        float d = list->distances[i];
        PatchBand band = gEmitted.items[i];
        int32_t j = i - 1;
        while (j >= 0 && list->distances[j] > d) {
            list->items[j + 1] = list->items[j];
            list->distances[j + 1] = list->distances[j];
            gEmitted.items[j + 1] = gEmitted.items[j];
            --j;
        }
        list->items[j + 1] = item;
        list->distances[j + 1] = d;
        gEmitted.items[j + 1] = band;
    }
}

// ---- Ground that hides what lies behind it ----
// A pixel's ray starts above the ground (the camera flies above it). Where the ray meets the plane
// y = lo over a square whose ground nowhere lies below lo, the ray is at or below the ground, so it
// has met the ground on the way: everything farther along it is hidden. The screen is divided into
// cells; per cell the view depth beyond which every ray of the cell is hidden so, taken at the
// cell's corners (over a plane, the inverse of the view depth is linear on the screen). A patch is
// left out when every cell its box can cover is hidden before the box's nearest corner.
enum { HIDE_COLUMNS = GROUND_COVER_COLUMNS, HIDE_ROWS = GROUND_COVER_ROWS };
static const float kHideNear = 0.25f;     // metres: corners nearer than the near plane prove nothing
static const float kHideSlack = 1.001f;   // relative depth kept clear of rounding

struct HideGrid {
    float inverse[HIDE_ROWS][HIDE_COLUMNS];          // 1 / view depth beyond which all is hidden; 0: nothing
    float u[HIDE_COLUMNS + 1], v[HIDE_ROWS + 1];     // the grid lines' screen coordinates
    bool linesMade;
    int32_t spanFirst[HIDE_ROWS + 1], spanLast[HIDE_ROWS + 1];  // scratch of one quad
    bool filled;        // the last selection looked for hidden ground
    bool coverMade;     // and cover holds what it found
    uint8_t cover[HIDE_ROWS * HIDE_COLUMNS];
};
static HideGrid gHide;

static void clipOf(const float m[16], float x, float y, float z, float c[4])
{
    for (int32_t r = 0; r < 4; ++r) c[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

static float gridV(int32_t j) { return gHide.v[j]; }
// Any column's line, also beyond the grid.
static float gridLineU(int32_t i) { return i >= 0 && i <= HIDE_COLUMNS ? gHide.u[i] : -1.0f + 2.0f * (float)i / HIDE_COLUMNS; }

static void makeGridLines()
{
    if (gHide.linesMade) return;
    for (int32_t i = 0; i <= HIDE_COLUMNS; ++i) gHide.u[i] = -1.0f + 2.0f * (float)i / HIDE_COLUMNS;
    for (int32_t j = 0; j <= HIDE_ROWS; ++j) gHide.v[j] = -1.0f + 2.0f * (float)j / HIDE_ROWS;
    gHide.linesMade = true;
}

// Marks the cells that a flat quad of ground (corners in order) covers entirely, with the depth
// of its farthest point over each cell. Over a plane the inverse of the view depth is linear on
// the screen, so the farthest point of a cell is one of its corners.
static void addHidingQuad(const float m[16], const float corners[4][3])
{
    float u[4], v[4], iw[4];
    float u0 = 2.0f, u1 = -2.0f, v0 = 2.0f, v1 = -2.0f;
    for (int32_t i = 0; i < 4; ++i) {
        float c[4];
        clipOf(m, corners[i][0], corners[i][1], corners[i][2], c);
        if (!(c[3] > kHideNear)) return;
        u[i] = c[0] / c[3];
        v[i] = c[1] / c[3];
        iw[i] = 1.0f / c[3];
        u0 = minf(u0, u[i]);
        u1 = maxf(u1, u[i]);
        v0 = minf(v0, v[i]);
        v1 = maxf(v1, v[i]);
    }
    int32_t i0 = u0 < -1.0f ? 0 : (int32_t)((u0 + 1.0f) * 0.5f * HIDE_COLUMNS) + 1;
    int32_t j0 = v0 < -1.0f ? 0 : (int32_t)((v0 + 1.0f) * 0.5f * HIDE_ROWS) + 1;
    int32_t i1 = u1 > 1.0f ? HIDE_COLUMNS : (int32_t)((u1 + 1.0f) * 0.5f * HIDE_COLUMNS);
    int32_t j1 = v1 > 1.0f ? HIDE_ROWS : (int32_t)((v1 + 1.0f) * 0.5f * HIDE_ROWS);
    if (i0 >= i1 || j0 >= j1) return;
    // Nothing to add where every cell is hidden nearer than the quad's nearest corner.
    float nearestInverse = maxf(maxf(iw[0], iw[1]), maxf(iw[2], iw[3]));
    bool useful = false;
    for (int32_t j = j0; j < j1 && !useful; ++j)
        for (int32_t i = i0; i < i1 && !useful; ++i) useful = gHide.inverse[j][i] < nearestInverse;
    if (!useful) return;
    float area = 0.0f;
    for (int32_t i = 0; i < 4; ++i) area += u[i] * v[(i + 1) & 3] - u[(i + 1) & 3] * v[i];
    float turn = area > 0.0f ? 1.0f : -1.0f;
    // Inverse depth and the four edges as linear functions of the screen position.
    float du1 = u[1] - u[0], dv1 = v[1] - v[0], du2 = u[2] - u[0], dv2 = v[2] - v[0];
    float det = du1 * dv2 - du2 * dv1;
    if (!(absf(det) > 1e-12f)) return;
    float a = ((iw[1] - iw[0]) * dv2 - (iw[2] - iw[0]) * dv1) / det;
    float b = (du1 * (iw[2] - iw[0]) - du2 * (iw[1] - iw[0])) / det;
    float c = iw[0] - a * u[0] - b * v[0];
    float ea[4], eb[4], ec[4];
    for (int32_t e = 0; e < 4; ++e) {
        int32_t f = (e + 1) & 3;
        ea[e] = -turn * (v[f] - v[e]);
        eb[e] = turn * (u[f] - u[e]);
        // Points on an edge, or within rounding of it, do not count as inside.
        ec[e] = -ea[e] * u[e] - eb[e] * v[e] - 1e-6f * (absf(ea[e]) + absf(eb[e]));
    }
    // Per row of grid points, the columns strictly inside all four edges.
    for (int32_t j = j0; j <= j1; ++j) {
        float gv = gridV(j);
        float from = -2.0f, to = 2.0f;
        for (int32_t e = 0; e < 4; ++e) {
            float k = eb[e] * gv + ec[e];
            if (ea[e] > 0.0f) from = maxf(from, -k / ea[e]);
            else if (ea[e] < 0.0f) to = minf(to, -k / ea[e]);
            else if (!(k > 0.0f)) to = -3.0f;
        }
        int32_t first = (int32_t)floorApprox((from + 1.0f) * 0.5f * HIDE_COLUMNS) + 1;
        int32_t last = (int32_t)floorApprox((to + 1.0f) * 0.5f * HIDE_COLUMNS);
        if (gridLineU(last) >= to) --last;
        gHide.spanFirst[j] = first < i0 ? i0 : first;
        gHide.spanLast[j] = last > i1 ? i1 : last;
    }
    for (int32_t j = j0; j < j1; ++j) {
        int32_t first = gHide.spanFirst[j] > gHide.spanFirst[j + 1] ? gHide.spanFirst[j] : gHide.spanFirst[j + 1];
        int32_t last = gHide.spanLast[j] < gHide.spanLast[j + 1] ? gHide.spanLast[j] : gHide.spanLast[j + 1];
        float vNear = b > 0.0f ? gridV(j) : gridV(j + 1);
        float rowPart = b * vNear + c;
        const float* us = a > 0.0f ? gHide.u : gHide.u + 1;
        float* cells = gHide.inverse[j];
        for (int32_t i = first; i < last; ++i) {
            // The smallest inverse depth over the cell lies at one of its corners; the cell is
            // hidden beyond the largest such depth, the smallest inverse.
            float least = a * us[i] + rowPart;
            if (least > cells[i]) cells[i] = least;
        }
    }
}

// The ground of a patch that hides what lies behind it: under each part of the square the ground
// lies nowhere below the part's floor, so the column below the floor is solid. Its top, and the
// sides towards the camera where the next part (or patch) may lie lower, hide what is behind them.
// Beyond the nearest patches the parts are taken two by two (their lowest floor): a quarter of
// the quads, and what they hide still lies wholly behind the finer parts' ground. The nearest
// patches, which hide the most, keep every part.
enum { HIDE_FINE_PATCHES = 12 };

static void addHidingGround(const float m[16], float cx, float cz, const TerrainPatch& p, const PatchBand& band, bool fine)
{
    float floors[FLOOR_COUNT];
    const int32_t n = fine ? FLOOR_SIDE : FLOOR_SIDE / 2;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            if (fine) {
                floors[j * n + i] = band.floors[j * FLOOR_SIDE + i];
                continue;
            }
            const float* f = band.floors + 2 * j * FLOOR_SIDE + 2 * i;
            floors[j * n + i] = minf(minf(f[0], f[1]), minf(f[FLOOR_SIDE], f[FLOOR_SIDE + 1]));
        }
    float part = p.size / (float)n;
    for (int32_t f = 0; f < n * n; ++f) {
        int32_t fi = f % n, fj = f / n;
        float x0 = p.x + part * (float)fi, z0 = p.z + part * (float)fj, x1 = x0 + part, z1 = z0 + part;
        float top = floors[f];
        const float lid[4][3] = {{x0, top, z0}, {x1, top, z0}, {x1, top, z1}, {x0, top, z1}};
        addHidingQuad(m, lid);
        if (!(band.lo < top)) continue;
        // The side facing the camera in x and in z, unless the neighbouring part stands higher.
        int32_t ni = cx < x0 ? fi - 1 : cx > x1 ? fi + 1 : -9;
        if (ni >= -1 && ni <= n && (ni < 0 || ni >= n || floors[fj * n + ni] < top)) {
            float x = cx < x0 ? x0 : x1;
            const float side[4][3] = {{x, band.lo, z0}, {x, band.lo, z1}, {x, top, z1}, {x, top, z0}};
            addHidingQuad(m, side);
        }
        int32_t nj = cz < z0 ? fj - 1 : cz > z1 ? fj + 1 : -9;
        if (nj >= -1 && nj <= n && (nj < 0 || nj >= n || floors[nj * n + fi] < top)) {
            float z = cz < z0 ? z0 : z1;
            const float side[4][3] = {{x0, band.lo, z}, {x1, band.lo, z}, {x1, top, z}, {x0, top, z}};
            addHidingQuad(m, side);
        }
    }
    // Curtains across the whole patch on every line between parts: up to the lowest height the
    // ground reaches along the line (on the line it stands above both parts' floors), one large
    // quad where the parts' sides are many small ones.
    for (int32_t line = 0; line <= n; ++line) {
        float alongZ = 1e30f, alongX = 1e30f;  // the lines z = const and x = const
        for (int32_t q = 0; q < n; ++q) {
            float a = line > 0 ? floors[(line - 1) * n + q] : -1e30f;
            float b = line < n ? floors[line * n + q] : -1e30f;
            alongZ = minf(alongZ, maxf(a, b));
            a = line > 0 ? floors[q * n + line - 1] : -1e30f;
            b = line < n ? floors[q * n + line] : -1e30f;
            alongX = minf(alongX, maxf(a, b));
        }
        float z = p.z + part * (float)line, x = p.x + part * (float)line;
        if (band.lo < alongZ) {
            const float curtain[4][3] = {{p.x, band.lo, z}, {p.x + p.size, band.lo, z}, {p.x + p.size, alongZ, z}, {p.x, alongZ, z}};
            addHidingQuad(m, curtain);
        }
        if (band.lo < alongX) {
            const float curtain[4][3] = {{x, band.lo, p.z}, {x, band.lo, p.z + p.size}, {x, alongX, p.z + p.size}, {x, alongX, p.z}};
            addHidingQuad(m, curtain);
        }
    }
}

// True when the box of the square between heights lo and hi lies behind hiding ground wherever it
// can appear on the screen, or beside the screen.
static bool boxHidden(const float m[16], float x, float z, float size, float lo, float hi)
{
    float u0 = 1e30f, u1 = -1e30f, v0 = 1e30f, v1 = -1e30f, nearest = 1e30f;
    for (int32_t k = 0; k < 8; ++k) {
        float c[4];
        clipOf(m, (k & 1) ? x + size : x, (k & 2) ? hi : lo, (k & 4) ? z + size : z, c);
        if (!(c[3] > kHideNear)) return false;
        float u = c[0] / c[3], v = c[1] / c[3];
        u0 = minf(u0, u);
        u1 = maxf(u1, u);
        v0 = minf(v0, v);
        v1 = maxf(v1, v);
        nearest = minf(nearest, c[3]);
    }
    u0 = maxf(u0, -1.0f);
    v0 = maxf(v0, -1.0f);
    u1 = minf(u1, 1.0f);
    v1 = minf(v1, 1.0f);
    if (!(u0 <= u1 && v0 <= v1)) return true;  // beside the screen: nothing of it can show
    int32_t i0 = (int32_t)((u0 + 1.0f) * 0.5f * HIDE_COLUMNS), i1 = (int32_t)((u1 + 1.0f) * 0.5f * HIDE_COLUMNS);
    int32_t j0 = (int32_t)((v0 + 1.0f) * 0.5f * HIDE_ROWS), j1 = (int32_t)((v1 + 1.0f) * 0.5f * HIDE_ROWS);
    if (i1 >= HIDE_COLUMNS) i1 = HIDE_COLUMNS - 1;
    if (j1 >= HIDE_ROWS) j1 = HIDE_ROWS - 1;
    float needed = kHideSlack / nearest;  // hidden where 1 / inverse * slack < nearest
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i)
            if (!(gHide.inverse[j][i] > needed)) return false;
    return true;
}

// True when every part of the patch, between its floor and ceiling, lies behind hiding ground.
static bool patchHidden(const float m[16], const TerrainPatch& p, const PatchBand& band)
{
    // The whole patch's box first: when it is hidden, so is every part inside it.
    if (boxHidden(m, p.x, p.z, p.size, band.lo, band.hi)) return true;
    float part = p.size / (float)FLOOR_SIDE;
    for (int32_t f = 0; f < FLOOR_COUNT; ++f)
        if (!boxHidden(m, p.x + part * (float)(f % FLOOR_SIDE), p.z + part * (float)(f / FLOOR_SIDE), part, band.floors[f],
                       band.ceilings[f]))
            return false;
    return true;
}

// The highest the mesh can be under the camera: samples over two cells of the grid there, with
// the margin of the bands.
static float groundUnderCamera(float cx, float cz, const PatchCulling& c)
{
    const int32_t n = 5;
    float cell = 64.0f / (float)naturalCells(c.grid, 64.0f, 0.0f);
    int32_t most = mostOctaves(c);
    float values[n * n];
    float top = -1e30f, step = 0.0f;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            Vec2 p = vec2(cx + cell * (float)(i - 2), cz + cell * (float)(j - 2));
            float carve = sideCarve(p);
            float h = -1e30f;
            for (int32_t k = most - 1 > 1 ? most - 1 : 1; k <= most; ++k) {
                float open = mainH0(p, (float)k);
                float level;
                h = maxf(h, maxf(minf(withLake(p, open, &level), carve), minf(open, carve)));
            }
            values[j * n + i] = h;
            top = maxf(top, h);
            if (i > 0) step = maxf(step, absf(h - values[j * n + i - 1]));
            if (j > 0) step = maxf(step, absf(h - values[(j - 1) * n + i]));
        }
    return top + step + kBandMargin;
}

// Leaves out the patches (nearest first) that hidden ground of nearer ones covers.
static void leaveOutHidden(const Selection& s, const float m[16], PatchList* list)
{
    if (!(s.culling.cameraY > groundUnderCamera(s.cx, s.cz, s.culling))) return;
    for (int32_t j = 0; j < HIDE_ROWS; ++j)
        for (int32_t i = 0; i < HIDE_COLUMNS; ++i) gHide.inverse[j][i] = 0.0f;
    gHide.filled = true;
    makeGridLines();
    int32_t kept = 0;
    for (int32_t k = 0; k < list->count; ++k) {
        const TerrainPatch& p = list->items[k];
        const PatchBand& band = gEmitted.items[k];
        if (band.known && patchHidden(m, p, band)) continue;
        if (band.known) addHidingGround(m, s.cx, s.cz, p, band, kept < HIDE_FINE_PATCHES);
        list->items[kept] = p;
        list->distances[kept] = list->distances[k];
        if (kept < k) gEmitted.items[kept] = band;  // the bands stay beside their patches
        ++kept;
    }
    list->count = kept;
}

int32_t selectPatches(float cameraX, float cameraZ, const float viewProj[16], float baseSize, float range0,
                      float radius, const PatchCulling& culling, PatchList* out)
{
    Selection s;
    s.cx = cameraX;
    s.cz = cameraZ;
    s.radius = radius;
    s.baseSize = baseSize;
    s.culling = culling;
    s.budget = culling.budget;
    gEmitted.last.known = false;
    s.out = out;
    s.thresholds[0] = 0.0f;
    for (int32_t k = 1; k <= PATCH_MAX_LEVEL + 1; ++k) s.thresholds[k] = range0 * (float)(1 << (k - 1));
    // Rows of the column-major matrix: left, right, bottom, top, and the plane through the eye.
    const float* m = viewProj;
    for (int32_t c = 0; c < 4; ++c) {
        float r0 = m[c * 4 + 0], r1 = m[c * 4 + 1], r3 = m[c * 4 + 3];
        s.planes[0][c] = r3 + r0;
        s.planes[1][c] = r3 - r0;
        s.planes[2][c] = r3 + r1;
        s.planes[3][c] = r3 - r1;
        s.planes[4][c] = r3;
    }
    out->count = 0;

    // Roots in world coordinates, visited in local ones.
    double ax = gWorld.originBx * BLOCK + cameraX;
    double az = gWorld.originBz * BLOCK + cameraZ;
    int64_t ix0 = floorToInt64((ax - radius) / kRootSize), ix1 = floorToInt64((ax + radius) / kRootSize);
    int64_t iz0 = floorToInt64((az - radius) / kRootSize), iz1 = floorToInt64((az + radius) / kRootSize);
    for (int64_t iz = iz0; iz <= iz1; ++iz)
        for (int64_t ix = ix0; ix <= ix1; ++ix) {
            float x = (float)((double)ix * kRootSize - (double)gWorld.originBx * BLOCK);
            float z = (float)((double)iz * kRootSize - (double)gWorld.originBz * BLOCK);
            visit(s, x, z, PATCH_MAX_LEVEL);
        }
    sortByDistance(out);
    gHide.filled = false;
    gHide.coverMade = false;
    if (culling.hidden && culling.octaveScale > 0.0f) leaveOutHidden(s, viewProj, out);
    return out->count;
}

const uint8_t* groundCover()
{
    if (!gHide.filled) return nullptr;
    if (!gHide.coverMade) {
        for (int32_t j = 0; j < HIDE_ROWS; ++j)
            for (int32_t i = 0; i < HIDE_COLUMNS; ++i) gHide.cover[j * HIDE_COLUMNS + i] = gHide.inverse[j][i] > 0.0f ? 1 : 0;
        gHide.coverMade = true;
    }
    return gHide.cover;
}

// ---- Grids of the patches ----
static const float kCoarsestRatio = 1.5f * (float)PATCH_CELLS_MAX;  // split distance over the finest spacing
static const float kSqrt2 = 1.41421356f;

GridRule gridRuleFor(float pixelsPerCell, float focalPixels, float heightAboveGround, float cameraX, float cameraZ,
                     int32_t splitCells)
{
    float perMetre = focalPixels > 0.0f ? pixelsPerCell / focalPixels : 1.0f;
    return GridRule{maxf(perMetre, 1.0f / kCoarsestRatio), maxf(heightAboveGround, 0.0f), cameraX, cameraZ, splitCells};
}

float wantedSpacing(const GridRule& rule, float horizontalDistance)
{
    return rule.spacingPerMetre * sqrtf32(horizontalDistance * horizontalDistance + rule.height * rule.height);
}

int32_t naturalCells(const GridRule& rule, float size, float distance)
{
    float want = wantedSpacing(rule, distance);
    int32_t cells = PATCH_CELLS_MIN;
    // The nearest power of two in ratio: the next one up once size / want reaches sqrt(2) times it.
    while (cells < PATCH_CELLS_MAX && !(want * (float)cells * kSqrt2 > size)) cells *= 2;
    return cells;
}

// ---- Squares of ground drawn with one grid ----
// Across a patch the spacing wanted changes with the distance: a patch whose grid would be finer
// than the rule's split count is drawn as four quarters (down to kSmallestSquare), each with its
// own grid, and quarters outside the view are left out. Levels of squares count from -3 (8 m).
static const float kSmallestSquare = 8.0f;  // metres
enum { SQUARE_LEVEL_BELOW = 3, SQUARE_LEVELS = PATCH_MAX_LEVEL + 1 + SQUARE_LEVEL_BELOW };

bool reserveMeshes(MeshList* list, int32_t n)
{
    if (n <= list->capacity) return true;
    int32_t capacity = list->capacity < 64 ? 64 : list->capacity;
    while (capacity < n) capacity *= 2;
    GroundMesh* items = (GroundMesh*)memRealloc(list->items, (size_t)list->capacity * sizeof(GroundMesh),
                                                (size_t)capacity * sizeof(GroundMesh));
    if (!items) return false;
    list->items = items;
    list->capacity = capacity;
    return true;
}

// Squares by level and world-aligned index, for finding neighbours.
struct GridSlot {
    int64_t ix, iz;
    int32_t level;
    int32_t square;  // -1: empty
};

struct GridLookup {
    GridSlot* slots;
    int32_t capacity;  // a power of two
    int64_t* ix;       // per square: its world-aligned index
    int64_t* iz;
    int32_t* level;    // from 0 (8 m)
    float* spacing;    // metres between the square's grid vertices
    int32_t perSquare; // capacity of the arrays above
};
static GridLookup gGridLookup;

static uint32_t gridSlotHash(int32_t level, int64_t ix, int64_t iz)
{
    return mixBits32((uint32_t)ix * 0x9E3779B1u ^ mixBits32((uint32_t)iz ^ (uint32_t)(ix >> 32) * 31u) ^
                     (uint32_t)(iz >> 32) ^ (uint32_t)level * 0x85EBCA77u);
}

template <typename T>
static bool growArray(T** a, int32_t from, int32_t to)
{
    T* p = (T*)memRealloc(*a, (size_t)from * sizeof(T), (size_t)to * sizeof(T));
    if (!p) return false;
    *a = p;
    return true;
}

static bool reserveGridLookup(int32_t squares)
{
    GridLookup& g = gGridLookup;
    if (squares > g.perSquare) {
        int32_t n = g.perSquare < 64 ? 64 : g.perSquare;
        while (n < squares) n *= 2;
        if (!growArray(&g.ix, g.perSquare, n) || !growArray(&g.iz, g.perSquare, n) || !growArray(&g.level, g.perSquare, n) ||
            !growArray(&g.spacing, g.perSquare, n))
            return false;
        g.perSquare = n;
    }
    int32_t wanted = 16;
    while (wanted < 2 * squares) wanted *= 2;
    if (wanted > g.capacity) {
        if (!growArray(&g.slots, g.capacity, wanted)) return false;
        g.capacity = wanted;
    }
    for (int32_t i = 0; i < g.capacity; ++i) g.slots[i].square = -1;
    return true;
}

static void insertGridSlot(int32_t level, int64_t ix, int64_t iz, int32_t square)
{
    GridLookup& g = gGridLookup;
    uint32_t mask = (uint32_t)g.capacity - 1u;
    uint32_t i = gridSlotHash(level, ix, iz) & mask;
    while (g.slots[i].square >= 0) i = (i + 1u) & mask;
    g.slots[i] = GridSlot{ix, iz, level, square};
}

static int32_t findGridSlot(int32_t level, int64_t ix, int64_t iz)
{
    const GridLookup& g = gGridLookup;
    uint32_t mask = (uint32_t)g.capacity - 1u;
    for (uint32_t i = gridSlotHash(level, ix, iz) & mask;; i = (i + 1u) & mask) {
        const GridSlot& s = g.slots[i];
        if (s.square < 0) return -1;
        if (s.level == level && s.ix == ix && s.iz == iz) return s.square;
    }
}

static int64_t floorShift(int64_t v, int32_t m) { return v >> m; }  // arithmetic: floor(v / 2^m)

// The square of the same or a larger size across edge e (0 low x, 1 high x, 2 low z, 3 high z)
// of square k, or -1 when smaller squares (or none) lie there.
static int32_t edgeNeighbour(int32_t k, int32_t e)
{
    const GridLookup& g = gGridLookup;
    int64_t ix = g.ix[k] + (e == 0 ? -1 : e == 1 ? 1 : 0);
    int64_t iz = g.iz[k] + (e == 2 ? -1 : e == 3 ? 1 : 0);
    for (int32_t m = 0; g.level[k] + m < SQUARE_LEVELS; ++m) {
        int64_t nx = floorShift(ix, m), nz = floorShift(iz, m);
        // Once the point across the edge lies in the square's own ancestor, nothing larger borders it.
        if (m > 0 && nx == floorShift(g.ix[k], m) && nz == floorShift(g.iz[k], m)) return -1;
        int32_t found = findGridSlot(g.level[k] + m, nx, nz);
        if (found >= 0) return found;
    }
    return -1;
}

struct SquareSplit {
    const GridRule* rule;
    float cx, cz;
    float planes[5][4];
    float lo, hi;  // the patch's band
    int32_t patchLevel;
    MeshList* out;
};

static void addSquare(SquareSplit& s, float x, float z, float size)
{
    float dx = maxf(maxf(x - s.cx, s.cx - (x + size)), 0.0f);
    float dz = maxf(maxf(z - s.cz, s.cz - (z + size)), 0.0f);
    float d = sqrtf32(dx * dx + dz * dz);
    for (int32_t i = 0; i < 5; ++i) {
        const float* p = s.planes[i];
        float px = p[0] > 0.0f ? x + size : x;
        float py = p[1] > 0.0f ? s.hi : s.lo;
        float pz = p[2] > 0.0f ? z + size : z;
        if (p[0] * px + p[1] * py + p[2] * pz + p[3] < 0.0f) return;
    }
    int32_t cells = naturalCells(*s.rule, size, d);
    if (cells > s.rule->splitCells && size * 0.5f >= kSmallestSquare) {
        float h = size * 0.5f;
        addSquare(s, x, z, h);
        addSquare(s, x + h, z, h);
        addSquare(s, x, z + h, h);
        addSquare(s, x + h, z + h, h);
        return;
    }
    MeshList* out = s.out;
    if (out->count >= out->capacity && !reserveMeshes(out, out->count + 1)) return;
    GroundMesh& m = out->items[out->count++];
    m.square = TerrainPatch{x, z, size, (float)s.patchLevel};
    m.grid = PatchGrid{cells, {1.0f, 1.0f, 1.0f, 1.0f}};
}

int32_t assignPatchGrids(const GridRule& rule, const float viewProj[16], const PatchList& patches, MeshList* out)
{
    out->count = 0;
    SquareSplit split = {};
    split.rule = &rule;
    const float* m = viewProj;
    for (int32_t c = 0; c < 4; ++c) {
        float r0 = m[c * 4 + 0], r1 = m[c * 4 + 1], r3 = m[c * 4 + 3];
        split.planes[0][c] = r3 + r0;
        split.planes[1][c] = r3 - r0;
        split.planes[2][c] = r3 + r1;
        split.planes[3][c] = r3 - r1;
        split.planes[4][c] = r3;
    }
    split.out = out;
    // The camera: the patches' distances are measured from it, so the nearest patch's corner
    // tells nothing; the rule's squares are measured again from the frame's camera.
    split.cx = rule.cameraX;
    split.cz = rule.cameraZ;
    for (int32_t k = 0; k < patches.count; ++k) {
        const TerrainPatch& p = patches.items[k];
        const PatchBand* band = k < gEmitted.capacity && gEmitted.items[k].known ? &gEmitted.items[k] : nullptr;
        split.lo = band ? minf(maxf(band->lo, kBoxBottom), kBoxTop) : kBoxBottom;
        split.hi = band ? minf(maxf(band->hi, kBoxBottom), kBoxTop) : kBoxTop;
        split.patchLevel = (int32_t)p.level;
        int32_t cells = naturalCells(rule, p.size, patches.distances[k]);
        if (cells > rule.splitCells) {
            addSquare(split, p.x, p.z, p.size);
        } else {
            if (out->count >= out->capacity && !reserveMeshes(out, out->count + 1)) break;
            GroundMesh& g = out->items[out->count++];
            g.square = p;
            g.grid = PatchGrid{cells, {1.0f, 1.0f, 1.0f, 1.0f}};
        }
    }
    int32_t n = out->count;
    if (n <= 0) return 0;
    GridLookup& g = gGridLookup;
    if (!reserveGridLookup(n)) {
        // No room to find neighbours: every square gets the finest grid, which meets any other.
        for (int32_t k = 0; k < n; ++k) out->items[k].grid = PatchGrid{PATCH_CELLS_MAX, {1.0f, 1.0f, 1.0f, 1.0f}};
        return n;
    }
    for (int32_t k = 0; k < n; ++k) {
        const TerrainPatch& q = out->items[k].square;
        int32_t level = 0;
        while (kSmallestSquare * (float)(1 << level) < q.size) ++level;
        g.level[k] = level;
        g.ix[k] = floorToInt64(worldX(q.x) / (double)q.size + 0.5);
        g.iz[k] = floorToInt64(worldZ(q.z) / (double)q.size + 0.5);
        g.spacing[k] = q.size / (float)out->items[k].grid.cells;
        insertGridSlot(level, g.ix[k], g.iz[k], k);
    }
    // A larger neighbour's grid reaches at least every corner of a smaller square beside it, so
    // that the smaller one's edge can keep the larger one's vertices.
    for (int32_t k = 0; k < n; ++k)
        for (int32_t e = 0; e < 4; ++e) {
            int32_t j = edgeNeighbour(k, e);
            if (j >= 0 && g.level[j] > g.level[k]) g.spacing[j] = minf(g.spacing[j], out->items[k].square.size);
        }
    // Larger squares first: a square is made as fine as any larger neighbour, whose grid is final
    // by then (the extra vertices lie where the geomorphing has slid them already, so this changes
    // nothing that shows). Squares of one size settle their common edges below.
    for (int32_t level = SQUARE_LEVELS - 2; level >= 0; --level)
        for (int32_t k = 0; k < n; ++k) {
            if (g.level[k] != level) continue;
            for (int32_t e = 0; e < 4; ++e) {
                int32_t j = edgeNeighbour(k, e);
                if (j >= 0 && g.level[j] > level) g.spacing[k] = minf(g.spacing[k], g.spacing[j]);
            }
        }
    for (int32_t k = 0; k < n; ++k) {
        PatchGrid& grid = out->items[k].grid;
        grid.cells = (int32_t)(out->items[k].square.size / g.spacing[k] + 0.5f);
        for (int32_t e = 0; e < 4; ++e) {
            int32_t j = edgeNeighbour(k, e);
            grid.edges[e] = j >= 0 && g.spacing[j] > g.spacing[k] ? g.spacing[j] / g.spacing[k] : 1.0f;
        }
    }
    return n;
}

void buildGridMesh(int32_t cells, float* vertices, uint32_t* indices, uint32_t firstVertex)
{
    int32_t n = cells;
    for (int32_t r = 0; r <= n; ++r)
        for (int32_t c = 0; c <= n; ++c) {
            vertices[2 * (r * (n + 1) + c)] = (float)c;
            vertices[2 * (r * (n + 1) + c) + 1] = (float)r;
        }
    uint32_t* out = indices;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            uint32_t v00 = firstVertex + (uint32_t)(r * (n + 1) + c);  // v(c, r)
            uint32_t v10 = v00 + 1;                                    // v(c+1, r)
            uint32_t v01 = v00 + (uint32_t)(n + 1);                    // v(c, r+1)
            uint32_t v11 = v01 + 1;                                    // v(c+1, r+1)
            if (((c + r) & 1) == 0) {
                const uint32_t tri[6] = {v00, v01, v11, v00, v11, v10};
                for (int32_t i = 0; i < 6; ++i) *out++ = tri[i];
            } else {
                const uint32_t tri[6] = {v00, v01, v10, v10, v01, v11};
                for (int32_t i = 0; i < 6; ++i) *out++ = tri[i];
            }
        }
}
