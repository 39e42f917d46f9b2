// Terrain patch selection, the grid mesh, the heightmap's rebuild rules, and the camera matrices
// the selection culls with.
#include <gtest/gtest.h>
#include <math.h>
#include <algorithm>
#include <tuple>
#include <vector>
#include "platform/memory.h"
#include "renderer/camera_matrices.h"
#include "renderer/frame_uniforms.h"
#include "renderer/heightmap.h"
#include "renderer/terrain_patches.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

namespace {

// The selection without height bands: every patch spans the whole height range.
const PatchCulling kWholeBand = {};

// Bands without limit for a preset's mesh (its octave falloff from the preset's cell count); with
// `hidden`, ground hides patches behind it.
PatchCulling bandsFor(int32_t cells, float octaves, bool hidden = false, float cameraY = 0.0f)
{
    return PatchCulling{gridRuleFor(5.0f, 500.0f, 60.0f, 0.0f, 0.0f, 16), (float)cells * 8.0f * 192.0f, octaves, 1 << 20, hidden, cameraY};
}

struct View {
    Vec3 eye, forward;
    float viewProj[16];
};

View makeView(Vec3 eye, Vec3 forward, float aspect = 16.0f / 9.0f)
{
    View v;
    v.eye = eye;
    v.forward = normalize3(forward);
    Vec3 right = normalize3(cross3(v.forward, Vec3{0.0f, 1.0f, 0.0f}));
    Vec3 up = cross3(right, v.forward);
    float view[16], projection[16];
    lookAtMatrix(eye, v.forward, up, view);
    reversedInfiniteProjection(72.0f, aspect, projection);
    multiplyMatrices(projection, view, v.viewProj);
    return v;
}

void transform(const float m[16], float x, float y, float z, float out[4])
{
    for (int r = 0; r < 4; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

struct Selected {
    PatchList list = {};
    ~Selected()
    {
        memFree(list.items);
        memFree(list.distances);
    }
};

float squareDistance(const TerrainPatch& p, float cx, float cz)
{
    float dx = fmaxf(fmaxf(p.x - cx, cx - (p.x + p.size)), 0.0f);
    float dz = fmaxf(fmaxf(p.z - cz, cz - (p.z + p.size)), 0.0f);
    return sqrtf(dx * dx + dz * dz);
}

}  // namespace

TEST(CameraMatrices, ReversedDepthWithAnInfiniteFarPlane)
{
    View v = makeView(Vec3{10.0f, 50.0f, -20.0f}, Vec3{0.0f, 0.0f, 1.0f});
    struct Case {
        float distance, depth;
    } cases[] = {{0.25f, 1.0f}, {1.0f, 0.25f}, {1000.0f, 0.00025f}, {1e7f, 2.5e-8f}};
    for (const Case& c : cases) {
        float clip[4];
        transform(v.viewProj, 10.0f, 50.0f, -20.0f + c.distance, clip);
        EXPECT_NEAR(clip[3], c.distance, c.distance * 1e-5f);
        EXPECT_NEAR(clip[2] / clip[3], c.depth, c.depth * 1e-4f) << c.distance;
        EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-5f);
        EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-5f);
    }
    // Right of the camera is +x on screen, above is +y; the vertical field of view is 72 degrees.
    float clip[4];
    float t = tanf(36.0f * 3.14159265f / 180.0f);
    transform(v.viewProj, 10.0f + 1.0f, 50.0f + t * 100.0f, -20.0f + 100.0f, clip);
    EXPECT_LT(clip[0], 0.0f);  // +x in the world is left when looking down +z with y up
    EXPECT_NEAR(clip[1] / clip[3], 1.0f, 1e-4f);
    EXPECT_NEAR(tanHalfFov(72.0f), t, 1e-6f);
}

TEST(FrameClock, HoursAndMinutes)
{
    struct Case {
        float hours;
        int32_t value;
    } cases[] = {{0.0f, 0}, {23.99f, 2359}, {24.0f, 0}, {12.5f, 1230}, {9.0f + 5.5f / 60.0f, 905}, {6.0f, 600}};
    for (const Case& c : cases) EXPECT_EQ(clockDisplayValue(c.hours), c.value) << c.hours;
}

TEST(TerrainPatches, ListGrowsByDoublingAndNeverShrinks)
{
    PatchList list = {};
    ASSERT_TRUE(reservePatches(&list, 4096));
    EXPECT_EQ(list.capacity, 4096);
    ASSERT_TRUE(reservePatches(&list, 17));
    EXPECT_EQ(list.capacity, 4096);
    ASSERT_TRUE(reservePatches(&list, 5000));
    EXPECT_EQ(list.capacity, 8192);
    memFree(list.items);
    memFree(list.distances);
    PatchList small = {};
    ASSERT_TRUE(reservePatches(&small, 3));
    EXPECT_EQ(small.capacity, 16);
    memFree(small.items);
    memFree(small.distances);
}

class PatchSelection : public ::testing::Test {
protected:
    void SetUp() override { resetWorld(7); }
    void TearDown() override { setOriginBlock(0, 0); }
};

TEST_F(PatchSelection, LevelsGrowWithDistanceAndPatchesAreSorted)
{
    const Vec3 eyes[] = {{100.0f, 120.0f, 300.0f}, {-3000.0f, 900.0f, 2500.0f}, {4000.0f, 40.0f, -4000.0f}};
    const Vec3 forwards[] = {{0.0f, -0.2f, 1.0f}, {1.0f, -0.5f, -0.3f}, {-0.4f, 0.05f, -1.0f}};
    for (int i = 0; i < 3; ++i) {
        View v = makeView(eyes[i], forwards[i]);
        Selected s;
        int32_t n = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 9000.0f, kWholeBand, &s.list);
        ASSERT_GT(n, 20);
        bool cameraPatch = false;
        for (int32_t k = 0; k < n; ++k) {
            const TerrainPatch& p = s.list.items[k];
            int32_t level = (int32_t)p.level;
            ASSERT_EQ(p.size, 64.0f * (float)(1 << level));
            float d = squareDistance(p, v.eye.x, v.eye.z);
            EXPECT_LE(d, 9000.0f);
            if (level >= 1) {
                EXPECT_GT(d, 96.0f * (float)(1 << level)) << "level " << level;
            }
            if (d == 0.0f) {
                cameraPatch = true;
                EXPECT_EQ(level, 0);
            }
            if (k > 0) {
                EXPECT_GE(d, squareDistance(s.list.items[k - 1], v.eye.x, v.eye.z));
            }
        }
        EXPECT_TRUE(cameraPatch) << "the ground under the camera is drawn";
    }
}

TEST_F(PatchSelection, NothingBehindTheCameraAndNoGapsOrOverlapsInView)
{
    // Nearly level, so that the central ray stays inside the terrain's height band out to 6 km.
    View v = makeView(Vec3{250.0f, 300.0f, -700.0f}, Vec3{0.3f, -0.05f, 1.0f});
    Selected s;
    int32_t n = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 9000.0f, kWholeBand, &s.list);
    for (int32_t k = 0; k < n; ++k) {
        const TerrainPatch& p = s.list.items[k];
        // Some corner of the patch's height box lies in front of the eye.
        bool inFront = false;
        for (int c = 0; c < 8; ++c) {
            float clip[4];
            transform(v.viewProj, p.x + ((c & 1) ? p.size : 0.0f), (c & 2) ? 1600.0f : -10.0f, p.z + ((c & 4) ? p.size : 0.0f), clip);
            inFront |= clip[3] > 0.0f;
        }
        EXPECT_TRUE(inFront) << p.x << "," << p.z << " size " << p.size;
    }
    // Ground points in the middle of the view, near and far, lie in exactly one patch.
    for (float dist = 20.0f; dist < 6000.0f; dist *= 1.37f) {
        for (float side = -0.3f; side <= 0.3f; side += 0.15f) {
            float x = v.eye.x + (v.forward.x + side * v.forward.z) * dist;
            float z = v.eye.z + (v.forward.z - side * v.forward.x) * dist;
            int covering = 0;
            for (int32_t k = 0; k < n; ++k) {
                const TerrainPatch& p = s.list.items[k];
                covering += x >= p.x && x < p.x + p.size && z >= p.z && z < p.z + p.size;
            }
            EXPECT_EQ(covering, 1) << "at " << x << "," << z;
        }
    }
}

TEST_F(PatchSelection, PatchesStayPutInTheWorldWhenTheOriginMoves)
{
  const PatchCulling bands = bandsFor(64, 8.0f);
  for (const PatchCulling& heights : {kWholeBand, bands}) {
    setOriginBlock(0, 0);
    View v = makeView(Vec3{1200.0f, 200.0f, -900.0f}, Vec3{-0.5f, -0.3f, 1.0f});
    Selected a;
    int32_t n = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 14000.0f, heights, &a.list);
    setOriginBlock(3, -2);
    float ox = 3.0f * 8192.0f, oz = -2.0f * 8192.0f;
    View moved = makeView(Vec3{v.eye.x - ox, v.eye.y, v.eye.z - oz}, v.forward);
    Selected b;
    ASSERT_EQ(selectPatches(moved.eye.x, moved.eye.z, moved.viewProj, 64.0f, 192.0f, 14000.0f, heights, &b.list), n);
    // Compared as sets: patches at equal distances may sort either way after the shift.
    auto key = [](float x, float z, float level) { return std::make_tuple(lroundf(x), lroundf(z), (int)level); };
    std::vector<std::tuple<long, long, int>> before, after;
    for (int32_t k = 0; k < n; ++k) {
        before.push_back(key(a.list.items[k].x, a.list.items[k].z, a.list.items[k].level));
        after.push_back(key(b.list.items[k].x + ox, b.list.items[k].z + oz, b.list.items[k].level));
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
  }
}

namespace {

// The mesh of a patch as terrain_vert draws it at a camera: grid vertices slid towards the
// coarser grids near the end of each level's range, lifted at the mesh's octave count for their
// distance, with and without the lake there (the shader may not know it).
struct MeshPoint {
    float x, z, withLake, without;
};

std::vector<MeshPoint> patchMesh(const TerrainPatch& patch, float cx, float cz, int32_t cells, float meshOctaves)
{
    std::vector<MeshPoint> points;
    float scale = (float)cells * 8.0f * 192.0f;
    for (int32_t r = 0; r <= cells; ++r)
        for (int32_t c = 0; c <= cells; ++c) {
            float s = patch.size / (float)cells;
            float px = patch.x + (float)c * s, pz = patch.z + (float)r * s;
            for (int i = 0; i < 4; ++i) {
                float range = 192.0f * exp2f(patch.level + (float)i);
                float d = hypotf(px - cx, pz - cz);
                float k = fminf(fmaxf((d - 0.7f * range) / (0.3f * range), 0.0f), 1.0f);
                if (k <= 0.0f) break;
                float gx = floorf((px - patch.x) / s + 0.5f), gz = floorf((pz - patch.z) / s + 0.5f);
                px -= (gx * 0.5f - floorf(gx * 0.5f)) * 2.0f * s * k;
                pz -= (gz * 0.5f - floorf(gz * 0.5f)) * 2.0f * s * k;
                s *= 2.0f;
            }
            float oct = fminf(fmaxf(log2f(scale / fmaxf(hypotf(px - cx, pz - cz), 1.0f)), 1.0f), meshOctaves);
            Vec2 p = vec2(px, pz);
            points.push_back(MeshPoint{px, pz, terrainH(p, oct), fminf(mainH0(p, oct), sideCarve(p))});
        }
    return points;
}

// True when every point of the mesh lies outside one and the same side of the view.
bool meshOutsideView(const std::vector<MeshPoint>& mesh, const float viewProj[16])
{
    for (int plane = 0; plane < 5; ++plane) {
        bool allOutside = true;
        for (const MeshPoint& m : mesh) {
            for (float y : {m.withLake, m.without}) {
                float c[4];
                transform(viewProj, m.x, y, m.z, c);
                float v = plane == 0 ? c[3] + c[0] : plane == 1 ? c[3] - c[0] : plane == 2 ? c[3] + c[1] : plane == 3 ? c[3] - c[1] : c[3];
                if (v >= 0.0f) allOutside = false;
            }
            if (!allOutside) break;
        }
        if (allOutside) return true;
    }
    return false;
}

struct BandCase {
    uint32_t seed;
    float riverZ, side, height, yaw, pitch;  // camera over the river at riverZ, side metres off it
    int32_t level;                           // quality preset
};

}  // namespace

// Low over the river, in canyons, over the mountains, looking down or up: every patch that the
// height bands leave out has its whole mesh outside the view.
TEST_F(PatchSelection, HeightBandsLeaveOutOnlyPatchesOutsideTheView)
{
    const BandCase cases[] = {
        {7, 300.0f, 0.0f, 20.0f, 0.0f, -8.0f, 2},     {7, 2500.0f, 40.0f, 60.0f, 30.0f, -25.0f, 2},
        {1, 10.0f, 0.0f, 20.0f, 0.0f, -8.0f, 0},      {5, -4000.0f, 900.0f, 250.0f, -60.0f, -35.0f, 4},
        {11, 7000.0f, -300.0f, 12.0f, 90.0f, 10.0f, 4}, {3, 1200.0f, 0.0f, 400.0f, 180.0f, -60.0f, 2},
    };
    for (const BandCase& c : cases) {
        resetWorld(c.seed);
        clearPatchBands();
        float x = riverX(c.riverZ) + c.side, z = c.riverZ;
        float ground = fmaxf(terrainH(vec2(x, z), 8.0f), 0.0f);
        float yaw = c.yaw * 0.017453292f, pitch = c.pitch * 0.017453292f;
        View v = makeView(Vec3{x, ground + c.height, z},
                          Vec3{sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)});
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " at z " << c.riverZ);
        int32_t cells = c.level == 0 ? 24 : c.level == 2 ? 48 : 64;
        float octaves = c.level == 0 ? 6.0f : 8.0f;
        float radius = c.level == 0 ? 9000.0f : c.level == 2 ? 11000.0f : 16000.0f;
        PatchCulling bands = bandsFor(cells, octaves);
        Selected whole, banded;
        int32_t n = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, radius, kWholeBand, &whole.list);
        int32_t m = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, radius, bands, &banded.list);
        auto contains = [](const Selected& s, int32_t count, const TerrainPatch& p) {
            for (int32_t i = 0; i < count; ++i)
                if (s.list.items[i].x == p.x && s.list.items[i].z == p.z && s.list.items[i].size == p.size) return true;
            return false;
        };
        for (int32_t i = 0; i < m; ++i) EXPECT_TRUE(contains(whole, n, banded.list.items[i])) << "a patch the whole band left out";
        int32_t left = 0;
        for (int32_t i = 0; i < n; ++i) {
            const TerrainPatch& p = whole.list.items[i];
            if (contains(banded, m, p)) continue;
            ++left;
            EXPECT_TRUE(meshOutsideView(patchMesh(p, v.eye.x, v.eye.z, cells, octaves), v.viewProj))
                << "patch " << p.x << "," << p.z << " size " << p.size << " is visible";
        }
        EXPECT_EQ(left, n - m);
        EXPECT_LT(m, n) << "nothing left out";
    }
}

// Whether the ray from the eye to a point of the mesh passes below the ground on the way (the
// ground as the shader may draw it at its lowest), marched in steps of 1 m, growing to 0.5 % of the
// distance.
bool groundInTheWay(Vec3 eye, Vec3 point, float cells, float octaves)
{
    float scale = cells * 8.0f * 192.0f;
    Vec3 d = Vec3{point.x - eye.x, point.y - eye.y, point.z - eye.z};
    float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    for (float t = 1.0f; t < length - 2.0f; t += fmaxf(1.0f, 0.005f * t)) {
        float f = t / length;
        float x = eye.x + d.x * f, y = eye.y + d.y * f, z = eye.z + d.z * f;
        float oct = fminf(fmaxf(log2f(scale / fmaxf(t, 1.0f)), 1.0f), octaves);
        Vec2 p = vec2(x, z);
        float ground = fminf(terrainH(p, oct), fminf(mainH0(p, oct), sideCarve(p)));
        if (y < ground - 0.5f) return true;
    }
    return false;
}

// In canyons and among mountains nearer ground hides many patches; every point of their meshes
// that lies in the view is behind ground.
TEST_F(PatchSelection, HiddenPatchesLieBehindNearerGround)
{
    const BandCase cases[] = {
        {1, 10.0f, 0.0f, 20.0f, -2.0f, 0.0f, 2},   {5, -4000.0f, 900.0f, 60.0f, -60.0f, -5.0f, 2},
        {11, 7000.0f, -30.0f, 15.0f, 10.0f, 3.0f, 4}, {7, 2500.0f, 0.0f, 30.0f, 40.0f, -10.0f, 0},
    };
    int32_t hiddenAll = 0, framedAll = 0;
    for (const BandCase& c : cases) {
        resetWorld(c.seed);
        clearPatchBands();
        float x = riverX(c.riverZ) + c.side, z = c.riverZ;
        float ground = fmaxf(terrainH(vec2(x, z), 8.0f), 0.0f);
        float yaw = c.yaw * 0.017453292f, pitch = c.pitch * 0.017453292f;
        View v = makeView(Vec3{x, ground + c.height, z}, Vec3{sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)});
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " at z " << c.riverZ);
        int32_t cells = c.level == 0 ? 24 : c.level == 2 ? 48 : 64;
        float octaves = c.level == 0 ? 6.0f : 8.0f;
        float radius = c.level == 0 ? 9000.0f : c.level == 2 ? 11000.0f : 16000.0f;
        Selected framed, hidden;
        int32_t n = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, radius, bandsFor(cells, octaves), &framed.list);
        int32_t m = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, radius,
                                  bandsFor(cells, octaves, true, v.eye.y), &hidden.list);
        framedAll += n;
        hiddenAll += n - m;
        int32_t j = 0;
        for (int32_t i = 0; i < n; ++i) {
            const TerrainPatch& p = framed.list.items[i];
            if (j < m && hidden.list.items[j].x == p.x && hidden.list.items[j].z == p.z && hidden.list.items[j].size == p.size) {
                ++j;
                continue;
            }
            std::vector<MeshPoint> mesh = patchMesh(p, v.eye.x, v.eye.z, cells, octaves);
            int32_t side = cells + 1;
            for (size_t k = 0; k < mesh.size(); ++k) {
                int32_t r = (int32_t)k / side, col = (int32_t)k % side;
                if (r % 8 != 0 && r != cells) continue;
                if (col % 8 != 0 && col != cells) continue;
                const MeshPoint& q = mesh[k];
                float y = fmaxf(q.withLake, q.without), clip[4];
                transform(v.viewProj, q.x, y, q.z, clip);
                if (!(clip[3] > 0.0f && fabsf(clip[0]) <= clip[3] && fabsf(clip[1]) <= clip[3])) continue;
                EXPECT_TRUE(groundInTheWay(v.eye, Vec3{q.x, y, q.z}, (float)cells, octaves))
                    << "patch " << p.x << "," << p.z << " size " << p.size << " shows at " << q.x << "," << q.z;
            }
        }
        EXPECT_EQ(j, m) << "the hidden list keeps the framed order";
    }
    // Canyons and mountains hide a good part of what lies in the frame.
    EXPECT_GT(4 * hiddenAll, framedAll) << hiddenAll << " of " << framedAll;
}

// Ground inside the view is covered by exactly one patch when the bands cull.
TEST_F(PatchSelection, HeightBandsLeaveNoHolesInTheView)
{
    clearPatchBands();
    View v = makeView(Vec3{riverX(-1500.0f) + 30.0f, 45.0f, -1500.0f}, Vec3{0.4f, -0.25f, 1.0f});
    PatchCulling bands = bandsFor(48, 8.0f);
    Selected s;
    int32_t n = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 11000.0f, bands, &s.list);
    int32_t inView = 0;
    for (float dz = -400.0f; dz <= 4000.0f; dz += 37.0f)
        for (float dx = -3000.0f; dx <= 3000.0f; dx += 41.0f) {
            float x = v.eye.x + dx, z = v.eye.z + dz;
            float c[4];
            transform(v.viewProj, x, terrainH(vec2(x, z), 6.0f), z, c);
            // Well inside the view, so that the mesh's own octaves and slides do not matter.
            if (!(c[3] > 1.0f && fabsf(c[0]) < 0.95f * c[3] && fabsf(c[1]) < 0.95f * c[3])) continue;
            ++inView;
            int covering = 0;
            for (int32_t k = 0; k < n; ++k) {
                const TerrainPatch& p = s.list.items[k];
                covering += x >= p.x && x < p.x + p.size && z >= p.z && z < p.z + p.size;
            }
            EXPECT_EQ(covering, 1) << "at " << x << "," << z;
        }
    EXPECT_GT(inView, 200);
}

// Bands cost terrain heights from a budget per call: a spent budget draws the patch as if it could
// be anywhere, the next calls complete the bands and reach the selection of an unlimited budget;
// another seed starts afresh.
TEST_F(PatchSelection, HeightBandsArriveWithinTheBudget)
{
    View v = makeView(Vec3{riverX(800.0f), 25.0f, 800.0f}, Vec3{0.1f, -0.2f, 1.0f});
    clearPatchBands();
    Selected whole, none, step, full;
    int32_t n = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 11000.0f, kWholeBand, &whole.list);
    PatchCulling noBudget = bandsFor(48, 8.0f, true, v.eye.y);
    noBudget.budget = 0;
    EXPECT_EQ(selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 11000.0f, noBudget, &none.list), n);
    PatchCulling perFrame = noBudget;
    perFrame.budget = 4096;
    int32_t first = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 11000.0f, perFrame, &step.list);
    int32_t m = first;
    for (int32_t call = 0; call < 300; ++call)
        m = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 11000.0f, perFrame, &step.list);
    EXPECT_LE(first, n);
    EXPECT_LT(m, first) << "one call's budget cannot cover a view";
    clearPatchBands();
    PatchCulling unlimited = bandsFor(48, 8.0f, true, v.eye.y);
    EXPECT_EQ(selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 11000.0f, unlimited, &full.list), m);

    // A 256 m square costs 17 x 17 heights per octave count, sampled a row of 17 at a time (a
    // budget above 0 pays for one more row), so that no call pays for a whole square; what is known
    // costs nothing; bands belong to their world.
    float lo = 0.0f, hi = 0.0f, lo2 = 0.0f, hi2 = 0.0f;
    float x = floorf(riverX(5000.0f) / 256.0f) * 256.0f + 512.0f;
    auto learn = [&](int32_t kLo, int32_t kHi, float* bandLo, float* bandHi, int32_t* calls) {
        int32_t spent = 0;
        for (*calls = 1; *calls <= 1000; ++*calls) {
            int32_t budget = 1;
            bool known = patchHeightBand(x, 4864.0f, 256.0f, kLo, kHi, &budget, bandLo, bandHi);
            EXPECT_GE(budget, 1 - 17) << "one row a call";
            spent += 1 - budget;
            if (known) break;
        }
        return spent;
    };
    int32_t calls = 0;
    EXPECT_EQ(learn(5, 7, &lo, &hi, &calls), 3 * 289);
    EXPECT_EQ(calls, 3 * 17);
    EXPECT_LT(lo, hi);
    int32_t budget = 1;
    ASSERT_TRUE(patchHeightBand(x, 4864.0f, 256.0f, 6, 7, &budget, &lo2, &hi2));
    EXPECT_EQ(budget, 1) << "known bands cost nothing";
    EXPECT_EQ(lo2, lo);
    EXPECT_EQ(hi2, hi);
    resetWorld(8);
    EXPECT_EQ(learn(6, 7, &lo2, &hi2, &calls), 2 * 289);
    int32_t spent = 0;
    EXPECT_FALSE(patchHeightBand(x, 4864.0f, 256.0f, 4, 7, &spent, &lo2, &hi2));
}

// The heightmap's highest ground bounds every height the map can hold (the ground at four octaves
// over its area), arrives over a few calls, and is not far above the real top.
TEST_F(PatchSelection, GroundTopBoundsTheHeightmap)
{
    const struct {
        uint32_t seed;
        float z;
    } cases[] = {{7, 0.0f}, {1, 3000.0f}, {5, -4000.0f}};
    for (const auto& c : cases) {
        resetWorld(c.seed);
        clearPatchBands();
        float extent = 12288.0f;
        float x0 = riverX(c.z) - 0.5f * extent, z0 = c.z - 0.5f * extent;
        float top = 0.0f;
        int32_t calls = 0;
        bool known = false;
        while (!known && calls < 1000) {
            int32_t budget = 2048;
            known = groundTop(x0, z0, extent, 4, &budget, &top);
            ++calls;
        }
        ASSERT_TRUE(known);
        EXPECT_GT(calls, 10) << "a whole map is more than one call's share";
        float highest = -1e30f;
        for (float z = z0 + 6.0f; z <= z0 + extent; z += 24.0f)
            for (float x = x0 + 6.0f; x <= x0 + extent; x += 24.0f) {
                Vec2 p = vec2(x, z);
                float h = fmaxf(terrainH(p, 4.0f), fminf(mainH0(p, 4.0f), sideCarve(p)));
                highest = fmaxf(highest, h);
            }
        EXPECT_LE(highest, top) << "seed " << c.seed;
        EXPECT_LT(top, highest + 150.0f) << "seed " << c.seed;
    }
}

// Wherever two squares of ground meet, both edges keep the same vertices (the same step along the
// shared stretch, on lattices aligned in the world), so that no T-junction can open a crack; the
// grids are powers of two that coarsen with distance, near squares are parts of patches, and the
// parts outside the view are left out.
TEST_F(PatchSelection, SquaresMeetWithoutTJunctions)
{
    struct Case {
        Vec3 eye, forward;
        float pixelsPerCell, focal;
        int32_t split;
    } cases[] = {
        {{100.0f, 120.0f, 300.0f}, {0.0f, -0.2f, 1.0f}, 4.0f, 248.0f, 16},
        {{riverX(800.0f), 25.0f, 800.0f}, {0.1f, -0.3f, 1.0f}, 5.0f, 124.0f, 8},
        {{-3000.0f, 900.0f, 2500.0f}, {1.0f, -0.5f, -0.3f}, 4.0f, 1000.0f, 16},
    };
    for (const Case& c : cases) {
        View v = makeView(c.eye, c.forward);
        Selected s;
        int32_t n = selectPatches(v.eye.x, v.eye.z, v.viewProj, 64.0f, 192.0f, 14000.0f, bandsFor(64, 8.0f, true, v.eye.y),
                                  &s.list);
        GridRule rule = gridRuleFor(c.pixelsPerCell, c.focal, 40.0f, v.eye.x, v.eye.z, c.split);
        MeshList meshes = {};
        int32_t m = assignPatchGrids(rule, v.viewProj, s.list, &meshes);
        ASSERT_GT(m, n / 2);
        int32_t parts = 0;
        for (int32_t i = 0; i < m; ++i) {
            const GroundMesh& a = meshes.items[i];
            ASSERT_GE(a.grid.cells, PATCH_CELLS_MIN);
            ASSERT_LE(a.grid.cells, PATCH_CELLS_MAX);
            ASSERT_EQ(a.grid.cells & (a.grid.cells - 1), 0);
            parts += a.square.size < 64.0f * (float)(1 << (int)a.square.level);
            for (int e = 0; e < 4; ++e) {
                EXPECT_GE(a.grid.edges[e], 1.0f);
                EXPECT_LE(a.grid.edges[e], (float)a.grid.cells);
            }
            for (int32_t j = 0; j < m; ++j) {
                const GroundMesh& b = meshes.items[j];
                // b beside a's high x edge, or beside its high z edge, with a stretch in common.
                for (int axis = 0; axis < 2; ++axis) {
                    float aEnd = axis == 0 ? a.square.x + a.square.size : a.square.z + a.square.size;
                    float bStart = axis == 0 ? b.square.x : b.square.z;
                    if (aEnd != bStart) continue;
                    float a0 = axis == 0 ? a.square.z : a.square.x, b0 = axis == 0 ? b.square.z : b.square.x;
                    if (!(a0 < b0 + b.square.size && b0 < a0 + a.square.size)) continue;
                    float stepA = a.square.size / (float)a.grid.cells * a.grid.edges[axis == 0 ? 1 : 3];
                    float stepB = b.square.size / (float)b.grid.cells * b.grid.edges[axis == 0 ? 0 : 2];
                    EXPECT_EQ(stepA, stepB) << "squares at " << a.square.x << "," << a.square.z << " (" << a.square.size
                                            << " m) and " << b.square.x << "," << b.square.z << " (" << b.square.size << " m)";
                }
            }
        }
        EXPECT_GT(parts, 0) << "the patches near the camera are drawn in parts";
        const GroundMesh &first = meshes.items[0], &last = meshes.items[m - 1];
        EXPECT_GE((float)first.grid.cells / first.square.size, (float)last.grid.cells / last.square.size);
        memFree(meshes.items);
    }
}

TEST(TerrainGrid, CheckerboardDiagonals)
{
    const int32_t n = 2;
    float vertices[2 * 9];
    uint32_t indices[6 * 4];
    buildGridMesh(n, vertices, indices);
    // Vertices row by row: (column, row).
    EXPECT_EQ(vertices[2 * 5], 2.0f);
    EXPECT_EQ(vertices[2 * 5 + 1], 1.0f);
    // v(c, r) = r * 3 + c. Cell (0, 0) is even, cell (1, 0) odd, cell (0, 1) odd, cell (1, 1) even.
    const uint32_t expected[24] = {0, 3, 4, 0, 4, 1,   // cell (0,0): diagonal v(0,0)-v(1,1)
                                   1, 4, 2, 2, 4, 5,   // cell (1,0): diagonal v(2,0)-v(1,1)
                                   3, 6, 4, 4, 6, 7,   // cell (0,1): diagonal v(1,1)-v(0,2)
                                   4, 7, 8, 4, 8, 5};  // cell (1,1): diagonal v(1,1)-v(2,2)
    for (int i = 0; i < 24; ++i) EXPECT_EQ(indices[i], expected[i]) << i;

    // A larger grid: every cell is covered by two triangles of half a cell each, and every
    // triangle turns counter-clockwise seen from above (x = column, z = row, y up), since the
    // ground is drawn with back faces culled: in (column, row) that is a negative signed area.
    const int32_t m = 64;
    std::vector<float> v(2 * (m + 1) * (m + 1));
    std::vector<uint32_t> idx(6 * m * m);
    buildGridMesh(m, v.data(), idx.data());
    double area = 0.0;
    for (int32_t t = 0; t < 2 * m * m; ++t) {
        const float* a = &v[2 * idx[3 * t]];
        const float* b = &v[2 * idx[3 * t + 1]];
        const float* c = &v[2 * idx[3 * t + 2]];
        double signedArea = ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) * 0.5;
        ASSERT_LT(signedArea, 0.0) << "triangle " << t << " faces down";
        area -= signedArea;
        ASSERT_LT(idx[3 * t + 2], (uint32_t)((m + 1) * (m + 1)));
    }
    EXPECT_DOUBLE_EQ(area, (double)m * m);
}

TEST(Heightmap, RebuildRules)
{
    HeightmapSlot slot = {};
    slot.size = 1024;
    slot.texel = 12.0f;
    slot.centreX = 5000.0;
    slot.centreZ = -300.0;
    double limit = 0.15 * 1024 * 12;  // 1843.2 m
    EXPECT_TRUE(heightmapNeedsRebuild(nullptr, 1024, 12.0f, 5000.0, -300.0));
    EXPECT_FALSE(heightmapNeedsRebuild(&slot, 1024, 12.0f, 5000.0, -300.0));
    EXPECT_TRUE(heightmapNeedsRebuild(&slot, 2048, 12.0f, 5000.0, -300.0));
    EXPECT_TRUE(heightmapNeedsRebuild(&slot, 1024, 8.0f, 5000.0, -300.0));
    EXPECT_FALSE(heightmapNeedsRebuild(&slot, 1024, 12.0f, 5000.0 + limit, -300.0 - limit));
    EXPECT_TRUE(heightmapNeedsRebuild(&slot, 1024, 12.0f, 5000.0 + limit + 0.01, -300.0));
    EXPECT_TRUE(heightmapNeedsRebuild(&slot, 1024, 12.0f, 5000.0, -300.0 - limit - 0.01));
}

TEST(Heightmap, CentreLiesAheadOnA64TexelGrid)
{
    double x, z;
    // A tenth of 1024 * 12 m ahead along +x: (1228.8 + 1000) / 768 -> 2 cells; z: -500 / 768 -> -1.
    heightmapCentre(1024, 12.0f, Vec3{1.0f, 0.0f, 0.0f}, 1000.0, -500.0, &x, &z);
    EXPECT_DOUBLE_EQ(x, 1536.0);
    EXPECT_DOUBLE_EQ(z, -768.0);
    heightmapCentre(512, 16.0f, Vec3{0.0f, 0.0f, -1.0f}, 81920.5, 4096.0, &x, &z);
    EXPECT_DOUBLE_EQ(x, 81920.0);
    EXPECT_DOUBLE_EQ(z, 3072.0);  // (4096 - 819.2) / 1024 -> 3 cells
}

TEST(Heightmap, RowsPerFrame)
{
    struct Case {
        bool first;
        int32_t size, drawn, rows;
    } cases[] = {{true, 2048, 0, 2048}, {true, 512, 100, 412}, {false, 2048, 0, 85}, {false, 1024, 0, 42},
                 {false, 512, 0, 21},   {false, 96, 0, 8},     {false, 1024, 1020, 4}};
    for (const Case& c : cases) EXPECT_EQ(heightmapRowsThisFrame(c.first, c.size, c.drawn), c.rows) << c.size;
    // About 24 frames for a new map.
    int32_t frames = 0;
    for (int32_t drawn = 0; drawn < 2048; ++frames) drawn += heightmapRowsThisFrame(false, 2048, drawn);
    EXPECT_EQ(frames, 25);
}

// One monitor of a panorama: the window's edges land on the picture's edges, depth is the same
// reversed infinite one, and a window round the view direction is the symmetric projection.
TEST(CameraMatrices, OffAxisWindowsMeetTheirEdges)
{
    float m[16];
    const float l = 0.4f, r = 1.9f, b = -0.73f, t = 0.2f;
    offAxisProjection(l, r, b, t, m);
    struct Case {
        float x, y, ndcX, ndcY;  // a view-space direction (x, y, -1) and where it lands
    } cases[] = {{l, b, -1.0f, -1.0f}, {r, t, 1.0f, 1.0f}, {0.5f * (l + r), 0.5f * (b + t), 0.0f, 0.0f}, {r, b, 1.0f, -1.0f}};
    for (const Case& c : cases)
        for (float distance : {0.25f, 3.0f, 5000.0f}) {
            float clip[4];
            transform(m, c.x * distance, c.y * distance, -distance, clip);
            EXPECT_NEAR(clip[0] / clip[3], c.ndcX, 1e-5f) << c.x << " at " << distance;
            EXPECT_NEAR(clip[1] / clip[3], c.ndcY, 1e-5f) << c.y << " at " << distance;
            EXPECT_NEAR(clip[2] / clip[3], CAMERA_NEAR / distance, 1e-6f / distance);
        }
    float symmetric[16], centred[16];
    float tv = tanHalfFov(72.0f);
    reversedInfiniteProjection(72.0f, 16.0f / 9.0f, symmetric);
    offAxisProjection(-tv * 16.0f / 9.0f, tv * 16.0f / 9.0f, -tv, tv, centred);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(centred[i], symmetric[i], 1e-6f) << i;
}

// The panorama's monitors cull the ground with their own windows: each monitor's patches are
// patches of the whole picture, and together they are all of them, also for windows that lie wholly
// to one side of the view direction and one beside another of a different height.
TEST_F(PatchSelection, MonitorsOfAPanoramaTogetherSelectTheWholePicture)
{
    const Vec3 eye = {250.0f, 300.0f, -700.0f};
    const Vec3 forward = normalize3(Vec3{0.3f, -0.08f, 1.0f});
    Vec3 right = normalize3(cross3(forward, Vec3{0.0f, 1.0f, 0.0f}));
    Vec3 up = cross3(right, forward);
    float view[16];
    lookAtMatrix(eye, forward, up, view);
    const float tv = tanHalfFov(72.0f) * 0.5f, th = 3.0f * tv * 16.0f / 9.0f;
    // Three monitors side by side, the middle one portrait and taller than the others.
    const float windows[3][4] = {{-th, -th / 3.0f, -tv, tv}, {-th / 3.0f, th / 3.0f, -1.5f * tv, 1.5f * tv},
                                 {th / 3.0f, th, -tv, tv}};
    auto select = [&](float l, float r, float b, float t, std::vector<std::tuple<float, float, float>>* out) {
        float projection[16], viewProj[16];
        offAxisProjection(l, r, b, t, projection);
        multiplyMatrices(projection, view, viewProj);
        Selected s;
        int32_t n = selectPatches(eye.x, eye.z, viewProj, 64.0f, 192.0f, 9000.0f, bandsFor(48, 8.0f), &s.list);
        for (int32_t k = 0; k < n; ++k) out->emplace_back(s.list.items[k].x, s.list.items[k].z, s.list.items[k].size);
        std::sort(out->begin(), out->end());
        return n;
    };
    std::vector<std::tuple<float, float, float>> whole, joined;
    ASSERT_GT(select(-th, th, -1.5f * tv, 1.5f * tv, &whole), 50);
    for (const auto& w : windows) {
        std::vector<std::tuple<float, float, float>> part;
        ASSERT_GT(select(w[0], w[1], w[2], w[3], &part), 10);
        EXPECT_LT(part.size(), whole.size()) << "a monitor's window leaves out the others' ground";
        for (const auto& p : part)
            EXPECT_TRUE(std::binary_search(whole.begin(), whole.end(), p))
                << std::get<0>(p) << "," << std::get<1>(p) << " size " << std::get<2>(p);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    std::sort(joined.begin(), joined.end());
    joined.erase(std::unique(joined.begin(), joined.end()), joined.end());
    // The whole's window also holds the corners above and below the outer monitors, which none of
    // them shows: every patch they show is the whole's, and the whole's few others lie there.
    EXPECT_GE(joined.size() * 10, whole.size() * 9) << joined.size() << " of " << whole.size();
}
