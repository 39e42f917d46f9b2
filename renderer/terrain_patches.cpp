// Quadtree patch selection over the camera's surroundings and the checkerboard grid mesh.
#include "renderer/terrain_patches.h"
#include "platform/memory.h"
#include "base/math_approx.h"
#include "base/small_math.h"
#include "world/world_origin.h"

static const float kRootSize = 16384.0f;  // metres, level 8
static const float kBoxBottom = -10.0f;   // terrain heights are taken to lie in this band
static const float kBoxTop = 1600.0f;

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
    PatchList* out;
};

static float squareDistance(const Selection& s, float x, float z, float size)
{
    float dx = maxf(maxf(x - s.cx, s.cx - (x + size)), 0.0f);
    float dz = maxf(maxf(z - s.cz, s.cz - (z + size)), 0.0f);
    return sqrtf32(dx * dx + dz * dz);
}

static bool squareVisible(const Selection& s, float x, float z, float size)
{
    for (int32_t i = 0; i < 5; ++i) {
        const float* p = s.planes[i];
        float px = p[0] > 0.0f ? x + size : x;
        float py = p[1] > 0.0f ? kBoxTop : kBoxBottom;
        float pz = p[2] > 0.0f ? z + size : z;
        if (p[0] * px + p[1] * py + p[2] * pz + p[3] < 0.0f) return false;
    }
    return true;
}

static void emit(Selection& s, float x, float z, float size, int32_t level, float distance)
{
    PatchList* list = s.out;
    if (list->count >= list->capacity && !reservePatches(list, list->count + 1)) return;
    list->items[list->count] = TerrainPatch{x, z, size, (float)level};
    list->distances[list->count] = distance;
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
        emit(s, x, z, size, level, d);
        return true;
    }
    float half = size * 0.5f;
    const float offsets[4][2] = {{0.0f, 0.0f}, {half, 0.0f}, {0.0f, half}, {half, half}};
    for (int32_t q = 0; q < 4; ++q) {
        float qx = x + offsets[q][0];
        float qz = z + offsets[q][1];
        if (visit(s, qx, qz, level - 1)) continue;
        float qd = squareDistance(s, qx, qz, half);
        if (qd <= s.radius && squareVisible(s, qx, qz, half)) emit(s, qx, qz, half, level - 1, qd);
    }
    return true;
}

// Stable insertion sort by distance: equal distances keep their order.
static void sortByDistance(PatchList* list)
{
    for (int32_t i = 1; i < list->count; ++i) {
        TerrainPatch item = list->items[i];
        float d = list->distances[i];
        int32_t j = i - 1;
        while (j >= 0 && list->distances[j] > d) {
            list->items[j + 1] = list->items[j];
            list->distances[j + 1] = list->distances[j];
            --j;
        }
        list->items[j + 1] = item;
        list->distances[j + 1] = d;
    }
}

int32_t selectPatches(float cameraX, float cameraZ, const float viewProj[16], float baseSize, float range0,
                      float radius, PatchList* out)
{
    Selection s;
    s.cx = cameraX;
    s.cz = cameraZ;
    s.radius = radius;
    s.baseSize = baseSize;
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
    return out->count;
}

void buildGridMesh(int32_t cells, float* vertices, uint32_t* indices)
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
            uint32_t v00 = (uint32_t)(r * (n + 1) + c);       // v(c, r)
            uint32_t v10 = v00 + 1;                            // v(c+1, r)
            uint32_t v01 = v00 + (uint32_t)(n + 1);            // v(c, r+1)
            uint32_t v11 = v01 + 1;                            // v(c+1, r+1)
            if (((c + r) & 1) == 0) {
                const uint32_t tri[6] = {v00, v01, v11, v00, v11, v10};
                for (int32_t i = 0; i < 6; ++i) *out++ = tri[i];
            } else {
                const uint32_t tri[6] = {v00, v01, v10, v10, v01, v11};
                for (int32_t i = 0; i < 6; ++i) *out++ = tri[i];
            }
        }
}
