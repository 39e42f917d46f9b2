// The forest on a real driver (EGL surfaceless, llvmpipe): the corridor texture drawn from a
// route, the placement rules read back from the instance lists and draw commands, the list cap,
// the vertex stage's parts of a fixed instance, and the crown heights that come back to manual
// flight.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <set>
#include <vector>
#include "app/flight_frame.h"
#include "app/location_jump.h"
#include "flight/camera_autopilot.h"
#include "flight/flight_start.h"
#include "flight/flight_state.h"
#include "flight/manual_flight.h"
#include "flight/simulation_step.h"
#include "renderer/camera_matrices.h"
#include "renderer/forest_pass.h"
#include "renderer/gl_functions.h"
#include "renderer/heightmap.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/terrain_pass.h"
#include "renderer/tree_meshes.h"
#include "renderer/world_program.h"
#include "renderer_fixture.h"
#include "world/day_clock.h"
#include "world/mountain_lakes.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

namespace {

const int kW = 64, kH = 36;
// Radians per degree; the cases give their angles in degrees, while sinf, cosf and the flight
// state take radians.
const float kDeg = 0.017453292f;
// The instance buffer holds these numbers as floats in c[1]; list 3, with its palms and plants, is
// told apart by its list number instead.
enum { T_ROUND = 0, T_UMBRELLA = 1, T_PALM = 2, T_CONE = 3, T_SHRUB = 4 };

// One record as it lies in the instance buffer, 64 bytes, filled by a raw copy, so order and size
// must match the buffer. As the tests read it, a holds x, ground height, z and the crown centre's
// height above the ground; b starts with the radius and the squash, with the hash bits in b[2];
// c[1] to c[3] are type, trunk and bottom; d[0] is the fade.
struct TreeInstance {
    float a[4], b[4], c[4], d[4];
    // Rounds instead of truncating, so that a type stored as 2.9999 still reads as 3.
    int type() const { return (int)lroundf(c[1]); }
};

// The draw commands as raw words, with the instances each one draws. In OpenGL's layout for
// indexed indirect draws, word 0 is the index count, word 1 the instance count, word 2 the first
// index and word 3 the base vertex; count() therefore reads word 1.
struct TreeLists {
    uint32_t commands[TREE_LIST_COUNT * DRAW_COMMAND_WORDS];
    std::vector<TreeInstance> list[TREE_LIST_COUNT];
    uint32_t count(int k) const { return commands[k * DRAW_COMMAND_WORDS + 1]; }
};

// Copies the lists of the last rendered frame back from the driver. The commands come first
// because their counts say how much of each list is filled. The list cap must still be the one the
// frame was drawn with, since it also sets where each list starts.
TreeLists readTreeLists()
{
    TreeLists r;
    const TreeBuffers& t = treeBuffers();
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, t.commandBuffer);
    gl.glGetBufferSubData(GL_DRAW_INDIRECT_BUFFER, 0, sizeof r.commands, r.commands);
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, t.instanceBuffer);
    for (int k = 0; k < TREE_LIST_COUNT; ++k) {
        // A count above the cap would make the read run on into the next list. List k starts at k
        // * cap * 64 bytes: with a cap of 16, list 2 starts at byte 2048.
        uint32_t n = r.count(k) < (uint32_t)treeListCap() ? r.count(k) : (uint32_t)treeListCap();
        r.list[k].resize(n);
        if (n > 0)
            gl.glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, (GLintptr)k * treeListCap() * sizeof(TreeInstance),
                                  (GLsizeiptr)(n * sizeof(TreeInstance)), r.list[k].data());
    }
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return r;
}

float crownTop(int type, float R, float squash) { return R * squash * (type == T_CONE ? 1.05f : 1.45f); }
// Furthest sideways reach of a crown from its trunk. With R 4 and the centre at 12 m a round crown
// reaches 7 + 1.56 = 8.56 m, a cone 4.8 m.
float crownSide(int type, float R, float centre) { return type == T_CONE ? 1.2f * R : 1.75f * R + 0.13f * centre; }

// A camera at local (x, z), alt metres above the ground, turned yaw degrees from +z towards +x.
FrameInputs viewFrom(float x, float z, float alt, float yawDeg, float pitchDeg)
{
    // Where the ground lies below level 0, the camera height counts from level 0, so a camera over
    // water does not sink towards the bed.
    float ground = fmaxf(terrainH(Vec2{x, z}, 8.0f), 0.0f);
    FrameInputs in = {};
    in.fovDeg = 72.0f;
    in.simTime = 0.0f;
    in.camPos = Vec3{x, ground + alt, z};
    float yaw = yawDeg * kDeg, pitch = pitchDeg * kDeg;
    in.camFwd = Vec3{sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)};
    // Looking straight up or down would make this cross product zero and leave no right vector, so
    // the pitch has to stay clear of 90 degrees either way.
    Vec3 right = normalize3(cross3(in.camFwd, Vec3{0.0f, 1.0f, 0.0f}));
    in.camUp = cross3(right, in.camFwd);
    in.width = kW;
    in.height = kH;
    return in;
}

GLuint output()
{
    // Made on first use, because it needs a live context, and then shared by the tests that render
    // at this size.
    static GLuint target;
    if (!target) target = makeOutputTarget(kW, kH);
    return target;
}

void startWorld(uint32_t seed, int level)
{
    // The seed comes first and the derived state after it: without dropping the heightmap and the
    // frame history, a case could still see the world of the case before.
    resetWorld(seed);
    setSunOverride(-100.0f, 0.0f);
    setClockHour(12.0f, 0.0f);
    resetHeightmap();
    dropFrameHistory();
    setupTargets(kW, kH, presetForLevel(level), 1.0f, true);
}

// A straight route from `from` along `dir` (unit, x and z), one point every 4 m, at one altitude.
std::vector<Vec4> straightRoute(Vec2 from, Vec2 dir, float length, float altitude, int kind, float halfWidth)
{
    // Each point packs x, z, altitude and kind * 100 + half-width: a trail of 6 m becomes 106, an
    // ordinary route of 14 m stays 14. The half-width must stay below 100, or it would read as
    // another kind.
    std::vector<Vec4> points;
    for (float s = 0.0f; s <= length; s += 4.0f)
        points.push_back(Vec4{from.x + dir.x * s, from.y + dir.y * s, altitude, (float)(kind * 100) + halfWidth});
    return points;
}

// Horizontal distance to the nearest segment; altitude plays no part. A route of fewer than two
// points gives 1e9. Neighbouring points must differ, because the projection divides by the squared
// segment length.
float distanceToRoute(const std::vector<Vec4>& route, float x, float z)
{
    float best = 1e9f;
    for (size_t i = 0; i + 1 < route.size(); ++i) {
        float ax = route[i].x, az = route[i].y, bx = route[i + 1].x, bz = route[i + 1].y;
        float ex = bx - ax, ez = bz - az;
        // The foot of the perpendicular as a fraction of the segment, clamped so that points past
        // an end measure to that end. For the segment (0,0) to (0,4) and the point (3,6), t is 24
        // / 16 = 1.5, clamped to 1, and the distance is sqrt(9 + 4) = 3.61.
        float t = ((x - ax) * ex + (z - az) * ez) / (ex * ex + ez * ez);
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        float dx = x - ax - ex * t, dz = z - az - ez * t;
        best = fminf(best, sqrtf(dx * dx + dz * dz));
    }
    return best;
}

bool insideLake(float x, float z)
{
    LakeRecord lake;
    if (!lakeSite(Vec2{x, z}, &lake)) return false;
    Vec2 q = Vec2{x - lake.x, z - lake.z};
    // The shore is not a plain circle of radius R: the limit is worked out from the lake's phase
    // and the point's offset from the centre.
    return sqrtf(q.x * q.x + q.y * q.y) < lakeRadius(lake.R, lake.phase, q);
}

// Trees small on the screen go to the lighter meshes (far mesh below 40 pixels of crown, the
// cheap far mesh below 20), nearer ones to the distance lists. The crown's size is its larger
// half-extent at the distance of its centre, as the placement measured it before the fade shrank
// the tree.
void checkListBySize(int list, const TreeInstance& t, Vec3 camera, const QualityPreset& preset)
{
    float s = 0.4f + 0.6f * t.d[0];
    float dx = t.a[0] - camera.x, dy = t.a[1] + t.a[3] / s - camera.y, dz = t.a[2] - camera.z;
    float dist = sqrtf(dx * dx + dy * dy + dz * dz);
    float px = t.b[0] * fmaxf(t.b[1], 1.0f) * gFrame.pixelScale / fmaxf(dist, 1.0f);
    const float slack = 1.01f;
    if (list == 4) {
        EXPECT_LT(px, 20.0f * slack) << "cheap far tree at " << dist << " m";
    } else if (list == 2) {
        EXPECT_GT(px * slack, 20.0f) << "far tree at " << dist << " m";
        if (dist < preset.lodMid / slack) {
            EXPECT_LT(px, 40.0f * slack) << "far tree at " << dist << " m";
        }
    } else {
        EXPECT_GT(px * slack, 40.0f) << "list " << list << " tree at " << dist << " m";
        EXPECT_LT(dist, (list == 0 ? preset.lodNear : preset.lodMid) * slack) << "list " << list;
    }
}

struct PlacementCase {
    const char* name;
    uint32_t seed;
    int level;
    float x, z, alt, yaw, pitch;  // camera
    int routeKind;                // -1: no route
    // Negative puts the route below the camera: with the camera 60 m up, -40 leaves the route 20 m
    // above the ground under the camera.
    float routeAltitudeAboveCamera;
};

// The jungle south-west of seed 1's start, and a mountain lake of the same seed.
const PlacementCase kPlacementCases[] = {
    {"jungle, ordinary route, Ultra", 1, 4, -600.0f, -800.0f, 60.0f, 200.0f, -15.0f, 0, -40.0f},
    {"jungle, forest trail, Ultra", 1, 4, -600.0f, -800.0f, 60.0f, 200.0f, -15.0f, 1, -20.0f},
    {"jungle, no route, Minimal", 1, 0, -600.0f, -800.0f, 60.0f, 200.0f, -15.0f, -1, 0.0f},
    {"mountain lake, Hoch", 1, 3, 3419.0f, -2900.0f, 120.0f, 0.0f, -20.0f, -1, 0.0f},
};

TEST(ForestPlacement, RulesHoldInTheInstanceLists)
{
    ASSERT_TRUE(rendererReady()) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?) or " << shaderBuildMessage();
    int version = 100;
    for (const PlacementCase& pc : kPlacementCases) {
        SCOPED_TRACE(pc.name);
        startWorld(pc.seed, pc.level);
        FrameInputs in = viewFrom(pc.x, pc.z, pc.alt, pc.yaw, pc.pitch);
        in.output = output();
        std::vector<Vec4> route;
        float altitude = in.camPos.y + pc.routeAltitudeAboveCamera;
        float halfWidth = pc.routeKind == 1 ? 6.0f : 14.0f;
        if (pc.routeKind >= 0)
            route = straightRoute(Vec2{in.camPos.x, in.camPos.z}, Vec2{in.camFwd.x, in.camFwd.z} / sqrtf(in.camFwd.x * in.camFwd.x + in.camFwd.z * in.camFwd.z),
                                  700.0f, altitude, pc.routeKind, halfWidth);
        in.routePoints = route.data();
        in.routePointCount = (int32_t)route.size();
        in.routeVersion = ++version;
        renderFrame(in);
        TreeLists lists = readTreeLists();
        const QualityPreset& preset = presetForLevel(pc.level);

        int checked = 0, nearRoute = 0, nearLake = 0;
        for (int k = 0; k < TREE_LIST_COUNT; ++k) {
            for (const TreeInstance& t : lists.list[k]) {
                float x = t.a[0], ground = t.a[1], z = t.a[2];
                EXPECT_GE(ground, 0.9f) << "list " << k << " at " << x << "," << z;
                EXPECT_FALSE(insideLake(x, z)) << "list " << k << " at " << x << "," << z;
                if (sqrtf((x - 3419.4f) * (x - 3419.4f) + (z + 2632.3f) * (z + 2632.3f)) < 200.0f) ++nearLake;
                ++checked;
                if (route.empty()) continue;
                float dp = distanceToRoute(route, x, z);
                if (dp > 70.0f) continue;
                float fade = t.d[0];
                if (k == 3) {
                    bool plant = t.b[1] == 0.0f;  // understory plants do not lean
                    if (plant && pc.routeKind == 1) {
                        float L = t.b[0] / (0.3f + 0.7f * fade);
                        EXPECT_GE(dp - L, halfWidth - 1.0f) << "plant on the trail at " << x << "," << z;
                    }
                    continue;
                }
                int type = t.type();
                float s = 0.4f + 0.6f * fade;
                float R = t.b[0] / s, centre = t.a[3] / s, tr = t.c[2] / s, squash = t.b[1], bottom = t.c[3];
                checkListBySize(k, t, in.camPos, preset);
                float side = crownSide(type, R, centre);
                if (dp - side >= halfWidth - 1.0f) continue;
                ++nearRoute;
                float top = centre + crownTop(type, R, squash);
                if (type == T_UMBRELLA) {
                    // A giant may arch over the corridor: its trunk stands clear, its crown is high.
                    EXPECT_GE(dp - 2.4f * tr - 3.0f, halfWidth - 1.0f) << "giant at " << x << "," << z;
                    EXPECT_GE(ground + centre - 1.35f * R * squash * bottom, altitude + 7.0f - 0.5f);
                } else if (pc.routeKind == 1) {
                    ADD_FAILURE() << "crown of type " << type << " reaches into the trail at " << x << "," << z
                                  << " (distance " << dp << ", crown " << side << ")";
                } else {
                    EXPECT_LE(ground + top, altitude - 5.0f + 0.3f) << "crown into the corridor at " << x << "," << z;
                }
            }
        }
        EXPECT_GT(checked, 300) << "the view should hold a forest";
        if (pc.x > 3000.0f) {
            EXPECT_GT(nearLake, 20) << "trees should stand around the lake";
        }
        if (pc.routeKind == 0) {
            EXPECT_GT(nearRoute, 5) << "some trees should have been cut to fit under the route";
        }
        if (preset.underDist <= 0.0f && preset.palmDist <= 0.0f) {
            EXPECT_EQ(lists.count(3), 0u) << "Minimal has neither understory nor palms";
        } else if (pc.routeKind >= 0) {
            EXPECT_GT(lists.count(3), 0u) << "palms and plants by the river";
        }
        if (preset.lodNear <= 0.0f && preset.lodMid <= 0.0f) {
            EXPECT_EQ(lists.count(0), 0u);
            EXPECT_EQ(lists.count(1), 0u);
        }
        // The draw commands keep their meshes: index counts and first indices from the template.
        const uint32_t* want = treeBuffers().commandTemplate;
        for (int k = 0; k < TREE_LIST_COUNT; ++k) {
            EXPECT_EQ(lists.commands[k * DRAW_COMMAND_WORDS], want[k * DRAW_COMMAND_WORDS]);
            EXPECT_EQ(lists.commands[k * DRAW_COMMAND_WORDS + 2], want[k * DRAW_COMMAND_WORDS + 2]);
            EXPECT_EQ(lists.commands[k * DRAW_COMMAND_WORDS + 3], want[k * DRAW_COMMAND_WORDS + 3]);
        }
    }
}

// A list cap of 16 in a view with thousands of trees: a full list keeps exactly the cap, and no
// instance is written past its list.
TEST(ForestPlacement, FullListsKeepExactlyTheCap)
{
    ASSERT_TRUE(rendererReady());
    const int cap = 16;
    startWorld(1, 4);
    FrameInputs in = viewFrom(-600.0f, -800.0f, 60.0f, 200.0f, -15.0f);
    in.output = output();
    renderFrame(in);
    // Taken before the cap changes, as the uncapped counts decide what each capped list should
    // hold.
    TreeLists natural = readTreeLists();

    setTreeListCap(cap);
    const TreeBuffers& t = treeBuffers();
    // Sixteen words per instance, times two: the first half covers all the lists, the second half
    // is a guard area behind them. Read as a float the pattern is a NaN, so no real x coordinate
    // equals it. The buffer must hold both halves, since OpenGL refuses a range past its end.
    std::vector<uint32_t> sentinel((size_t)TREE_LIST_COUNT * 4 * cap * 4 * 2, 0x7fc0dead);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, t.instanceBuffer);
    gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)(sentinel.size() * 4), sentinel.data());
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    for (int frame = 0; frame < 2; ++frame) renderFrame(in);
    TreeLists capped = readTreeLists();
    std::vector<uint32_t> after(sentinel.size());
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, t.instanceBuffer);
    gl.glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)(after.size() * 4), after.data());
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // Set back before the checks: a failed ASSERT leaves the test at once and would carry the cap
    // of 16 into the tests after it.
    setTreeListCap(0);

    int overfilled = 0;
    for (int k = 0; k < TREE_LIST_COUNT; ++k) {
        uint32_t want = natural.count(k) < (uint32_t)cap ? natural.count(k) : (uint32_t)cap;
        EXPECT_EQ(capped.count(k), want) << "list " << k << " (" << natural.count(k) << " without the cap)";
        overfilled += natural.count(k) > (uint32_t)cap;
        for (uint32_t i = 0; i < (uint32_t)cap; ++i) {
            // Looks at the first word of a slot, its x: slot 3 of list 2 is at word (2 * 16 + 3) *
            // 16 = 560. Slots must be filled from the front without gaps, so exactly those below
            // want have changed.
            bool written = after[((size_t)k * cap + i) * 16] != 0x7fc0dead;
            EXPECT_EQ(written, i < want) << "list " << k << " slot " << i;
        }
    }
    // Without lists that really overflow, the test would say nothing about the cap.
    EXPECT_GE(overfilled, 2);
    for (size_t i = (size_t)TREE_LIST_COUNT * cap * 16; i < after.size(); ++i)
        ASSERT_EQ(after[i], 0x7fc0dead) << "written beyond the last list, value " << i;
}

// Turns the trees off in two independent ways, by the preset's distance and by the skip flag, and
// ends with a normal frame to show that neither outlasts its cause.
TEST(ForestPlacement, NoTreesWithoutTreeDistanceOrWhenLeftOut)
{
    ASSERT_TRUE(rendererReady());
    startWorld(1, 2);
    FrameInputs in = viewFrom(-600.0f, -800.0f, 60.0f, 200.0f, -15.0f);
    in.output = output();
    renderFrame(in);
    EXPECT_TRUE(treesPlacedThisFrame());

    static QualityPreset bare;
    bare = presetForLevel(2);
    bare.treeDist = 0.0f;
    setupTargets(kW, kH, bare, 1.0f, true);
    renderFrame(in);
    EXPECT_FALSE(treesPlacedThisFrame());

    // The usual preset returns first, so that in the next frame only the skip flag can be the
    // reason for missing trees.
    setupTargets(kW, kH, presetForLevel(2), 1.0f, true);
    in.skipPasses = PASS_TREES;
    renderFrame(in);
    EXPECT_FALSE(treesPlacedThisFrame());
    in.skipPasses = 0;
    renderFrame(in);
    EXPECT_TRUE(treesPlacedThisFrame());
}

// A placement serves the frames after it while the camera stays within its margins: their lists
// hold every tree that a placement for their own view would make (but for those fading in at the
// far edge), and a camera that leaves the margins gets a new placement.
TEST(ForestPlacement, ListsServeLaterFramesWithinTheMargins)
{
    ASSERT_TRUE(rendererReady());
    startWorld(1, 4);
    FrameInputs in = viewFrom(-600.0f, -800.0f, 60.0f, 200.0f, -15.0f);
    in.output = output();
    renderFrame(in);
    ASSERT_TRUE(placementRanThisFrame());
    // 4 m on and 2 degrees to the side.
    FrameInputs later = viewFrom(-600.0f + 4.0f * sinf(200.0f * kDeg), -800.0f + 4.0f * cosf(200.0f * kDeg), 60.0f, 202.0f, -15.0f);
    later.camPos.y = in.camPos.y;
    later.output = output();
    renderFrame(later);
    EXPECT_FALSE(placementRanThisFrame());
    EXPECT_TRUE(treesPlacedThisFrame());
    TreeLists kept = readTreeLists();
    setTreeListCap(TREE_LIST_CAP - 1);  // makes the next frame place anew, for the same view
    renderFrame(later);
    ASSERT_TRUE(placementRanThisFrame());
    TreeLists fresh = readTreeLists();
    setTreeListCap(0);
    // Whether a tree's bounding sphere (as the placement takes it) touches the frame's own view.
    auto inView = [](const TreeInstance& t) {
        const float* m = gFrame.viewProj;
        float r = t.a[3] + crownSide(t.type(), t.b[0], t.a[3]);
        float c[3] = {t.a[0], t.a[1] + 0.5f * t.a[3], t.a[2]};
        for (int p = 0; p < 4; ++p) {
            int row = p / 2;
            float sign = (p & 1) ? -1.0f : 1.0f;
            float n[4];
            for (int i = 0; i < 4; ++i) n[i] = m[i * 4 + 3] + sign * m[i * 4 + row];
            if (n[0] * c[0] + n[1] * c[1] + n[2] * c[2] + n[3] < -r * sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]))
                return false;
        }
        return true;
    };
    int checked = 0;
    for (int k = 0; k < TREE_LIST_COUNT; ++k)
        for (const TreeInstance& t : fresh.list[k]) {
            if (k == 3 || t.d[0] < 0.1f || !inView(t)) continue;
            bool found = false;
            for (int j = 0; j < TREE_LIST_COUNT && !found; ++j)
                for (const TreeInstance& o : kept.list[j])
                    if (o.a[0] == t.a[0] && o.a[2] == t.a[2]) {
                        found = true;
                        break;
                    }
            EXPECT_TRUE(found) << "tree at " << t.a[0] << "," << t.a[2] << " (list " << k << ") missing";
            ++checked;
        }
    EXPECT_GT(checked, 300);
    FrameInputs away = viewFrom(-600.0f, -780.0f, 60.0f, 200.0f, -15.0f);
    away.output = output();
    renderFrame(away);
    EXPECT_TRUE(placementRanThisFrame()) << "20 m away";
}

// The corridor texture, read back: (distance, altitude, half-width, kind) per 2 m texel.
std::vector<float> readCorridor()
{
    // glReadPixels reads from a framebuffer, so the texture is attached to a temporary one for the
    // copy.
    GLuint fb = 0;
    gl.glGenFramebuffers(1, &fb);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, corridorTexture(), 0);
    std::vector<float> texels((size_t)CORRIDOR_TEXELS * CORRIDOR_TEXELS * 4);
    gl.glReadPixels(0, 0, CORRIDOR_TEXELS, CORRIDOR_TEXELS, GL_RGBA, GL_FLOAT, texels.data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fb);
    return texels;
}

TEST(FlightCorridor, TextureHoldsTheNearestSegmentOrTheClearValue)
{
    ASSERT_TRUE(rendererReady());
    startWorld(3, 0);
    FrameInputs in = viewFrom(1.0f, 101.0f, 80.0f, 0.0f, -10.0f);
    in.output = output();
    // An L: north along x = 0 (ordinary, 14 m), then east along z = 200 (a trail, 6 m).
    const Vec4 route[3] = {{0.0f, 0.0f, 50.0f, 14.0f}, {0.0f, 200.0f, 60.0f, 106.0f}, {200.0f, 200.0f, 70.0f, 106.0f}};
    in.routePoints = route;
    in.routePointCount = 3;
    in.routeVersion = 1;
    renderFrame(in);
    Vec2 origin = corridorOrigin();
    // The camera stands at (1, 101), yet the square is centred on (0, 100): the origin moves in
    // steps instead of following the camera. This also puts the texel centres on odd metres, which
    // the probes rely on.
    EXPECT_EQ(origin.x, 0.0f - 1024.0f);
    EXPECT_EQ(origin.y, 100.0f - 1024.0f);
    std::vector<float> tex = readCorridor();
    // Altitude runs evenly along a leg: 91 m up the first one it is 50 + 10 * 91 / 200 = 54.55.
    // Width and kind do not blend but come from the nearer end point, so at 151 m of 200 the
    // second point's 106 already gives 6 m and kind 1.
    struct Probe {
        float x, z;                          // a texel centre
        float distance, altitude, half, kind;  // expected
    } probes[] = {
        {11.0f, 91.0f, 11.0f, 54.55f, 14.0f, 0.0f},   // beside the first leg, nearer its first point
        {31.0f, 151.0f, 31.0f, 57.55f, 6.0f, 1.0f},   // nearer the first leg than the second, second half
        {61.0f, 171.0f, 29.0f, 63.05f, 6.0f, 1.0f},   // nearer the second leg, whose rectangle also covers it
        {151.0f, 101.0f, 10000.0f, 0.0f, 0.0f, -1.0f},  // more than 80 m from both
    };
    for (const Probe& p : probes) {
        // For x = 11 this is (11 + 1024) / 2 = 517.5, cut to 517, the texel whose centre is at 11.
        int i = (int)((p.x - origin.x) / 2.0f), j = (int)((p.z - origin.y) / 2.0f);
        const float* t = &tex[((size_t)j * CORRIDOR_TEXELS + i) * 4];
        EXPECT_NEAR(t[0], p.distance, 0.05f + 0.002f * p.distance) << p.x << "," << p.z;
        EXPECT_NEAR(t[1], p.altitude, 0.1f) << p.x << "," << p.z;
        EXPECT_EQ(t[2], p.half) << p.x << "," << p.z;
        EXPECT_EQ(t[3], p.kind) << p.x << "," << p.z;
    }

    // One point is no route: the whole square is clear again.
    in.routePointCount = 1;
    in.routeVersion = 2;
    renderFrame(in);
    tex = readCorridor();
    int notClear = 0;
    // Samples every 97th texel and looks at distance and kind, the two values that tell a cleared
    // texel from a route.
    for (size_t k = 0; k < tex.size(); k += 4 * 97) notClear += tex[k] != 10000.0f || tex[k + 3] != -1.0f;
    EXPECT_EQ(notClear, 0);
}

// One fixed instance drawn through the real tree program as points: which parts of the detailed
// mesh survive the vertex stage (hidden vertices leave the clip volume).
struct PartCounts {
    // Counts of lit pixels, not of vertices: points that fall on the same pixel count once, so the
    // tests only ask whether a part shows at all.
    int branches, fourthBranch, vines;
};

// The pixels (row-major indices into a 128 x 128 target) that `count` vertices from `first`
// light up when drawn as points.
std::set<int> litPixels(int first, int count)
{
    static GLuint target;
    if (!target) target = makeOutputTarget(128, 128);
    bindTarget(target, 128, 128);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glBindVertexArray(treeBuffers().vertexArray);
    gl.glDrawArraysInstanced(GL_POINTS, first, count, 1);
    gl.glBindVertexArray(0);
    std::vector<unsigned char> rgba(128 * 128 * 4);
    gl.glReadPixels(0, 0, 128, 128, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::set<int> lit;
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] > 0) lit.insert((int)(i / 4));
    return lit;
}

int drawnPoints(int first, int count) { return (int)litPixels(first, count).size(); }

// One tree 30 m ahead of a camera at the origin looking along +z, its crown `pixels` pixels
// across by the vertex stage's measure, drawn through the real tree program as the list with
// `meshDetail` draws it (the projection stays the camera's, so the points stay apart).
void useTreeInstance(int type, uint32_t hash, float pixels, int meshDetail)
{
    // A tree 30 m ahead of a camera at the origin looking along +z.
    float hashBits;
    memcpy(&hashBits, &hash, 4);
    const float inst[16] = {0.0f, 0.0f, 30.0f, 12.0f,  4.0f, 0.9f, hashBits, 1.0f,
                            0.5f, (float)type, 0.6f, 0.9f,  1.0f, 0.0f, 1.0f, 0.0f};
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, treeBuffers().instanceBuffer);
    gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof inst, inst);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, treeBuffers().instanceBuffer);
    FrameInputs in = viewFrom(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    in.camPos = Vec3{0.0f, 8.0f, 0.0f};
    buildFrameUniforms(in);
    GLuint program = gPrograms.treesNear;
    useWorldProgram(program, gFrame);
    gl.glUniform2f(uniformLocation(program, "uLodFade"), 100.0f, 320.0f);
    gl.glUniform1i(uniformLocation(program, "uInstBase"), 0);
    gl.glUniform1i(uniformLocation(program, "uRoughNormal"), 0);
    gl.glUniform1i(uniformLocation(program, "uVertexAerial"), 0);
    gl.glUniform1i(uniformLocation(program, "uDebugList"), 1);
    gl.glUniform1i(uniformLocation(program, "uMeshDetail"), meshDetail);
    // The crown (radius 4 m, 30 m away) at the size asked for.
    gl.glUniform1f(uniformLocation(program, "uPixelScale"), pixels * 30.0f / 4.0f);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
}

// The parts of one tree of the detailed list, its crown `pixels` pixels across on the screen.
PartCounts drawParts(int type, uint32_t hash, float pixels = 200.0f)
{
    static TreeMeshData mesh;
    static bool built = buildTreeMeshData(&mesh);
    EXPECT_TRUE(built);
    const TreeMeshRange& detailed = mesh.meshes[MESH_DETAILED];
    int firstVine = -1, vines = 0, firstBranch = -1, branches = 0, firstFourth = -1, fourth = 0;
    for (int v = detailed.baseVertex; v < detailed.baseVertex + detailed.vertexCount; ++v) {
        float w = mesh.vertices[4 * v + 3];
        if (w == 3.0f) {
            if (firstVine < 0) firstVine = v;
            ++vines;
        } else if (w >= 4.0f) {
            if (firstBranch < 0) firstBranch = v;
            ++branches;
            if (w == 7.0f) {
                if (firstFourth < 0) firstFourth = v;
                ++fourth;
            }
        }
    }
    useTreeInstance(type, hash, pixels, 2);
    PartCounts r;
    r.branches = drawnPoints(firstBranch, branches);
    r.fourthBranch = drawnPoints(firstFourth, fourth);
    r.vines = drawnPoints(firstVine, vines);
    return r;
}

TEST(TreeVertexStage, BranchesAndVinesOnlyWhereTheyBelong)
{
    ASSERT_TRUE(rendererReady());
    startWorld(1, 3);
    setupTargets(kW, kH, presetForLevel(3), 1.0f, true);
    const uint32_t hash = 0x5a3c96e1u;
    struct Case {
        const char* name;
        int type;
        bool branches, vines;
    } cases[] = {
        {"conifer", T_CONE, false, false},
        {"shrub", T_SHRUB, false, false},
        {"round", T_ROUND, true, false},
        {"umbrella", T_UMBRELLA, true, true},
    };
    for (const Case& c : cases) {
        PartCounts n = drawParts(c.type, hash);
        EXPECT_EQ(n.branches > 0, c.branches) << c.name << ": " << n.branches << " branch points";
        EXPECT_EQ(n.vines > 0, c.vines) << c.name << ": " << n.vines << " vine points";
        // Small on the screen, where the lighter mesh is about to take over, neither shows.
        PartCounts small = drawParts(c.type, hash, 38.0f);
        EXPECT_EQ(small.branches, 0) << c.name << " at 38 pixels";
        EXPECT_EQ(small.vines, 0) << c.name << " at 38 pixels";
    }
    // The fourth branch of a round tree shows for about half of the trees.
    int withFourth = 0;
    for (uint32_t k = 0; k < 64; ++k) withFourth += drawParts(T_ROUND, 0x9E3779B9u * (k + 1)).fourthBranch > 0;
    EXPECT_GE(withFourth, 20);
    EXPECT_LE(withFourth, 44);
}

// A cheap far crown small on the screen folds onto its icosahedron: every vertex lands where the
// corner its part value names stands unfolded. (The corners are the crown's first twelve
// vertices, in the shader's table's order; a table ordered otherwise moves vertices elsewhere.)
TEST(TreeVertexStage, SmallCheapCrownsFoldOntoTheirCorners)
{
    ASSERT_TRUE(rendererReady());
    startWorld(1, 3);
    setupTargets(kW, kH, presetForLevel(0), 1.0f, true);
    static TreeMeshData mesh;
    static bool built = buildTreeMeshData(&mesh);
    ASSERT_TRUE(built);
    const TreeMeshRange& cheap = mesh.meshes[MESH_CHEAP_FAR];
    const int first = cheap.baseVertex;
    auto partAt = [&](int v) { return mesh.vertices[4 * (first + v) + 3]; };
    int crown = 0;
    while (crown < cheap.vertexCount && partAt(crown) >= 1.0f && partAt(crown) <= 1.5f) ++crown;
    ASSERT_EQ(crown, 42) << "the cheap crown's vertices come first";
    for (int type : {T_ROUND, T_CONE}) {
        SCOPED_TRACE(type);
        useTreeInstance(type, 0x5a3c96e1u, 30.0f, 0);
        std::vector<std::set<int>> unfolded;
        for (int v = 0; v < crown; ++v) unfolded.push_back(litPixels(first + v, 1));
        std::set<int> corners = litPixels(first, 12);
        ASSERT_GE(corners.size(), 10u) << "the corners should stand apart on the screen";
        useTreeInstance(type, 0x5a3c96e1u, 4.0f, 0);
        int moved = 0;
        for (int v = 0; v < crown; ++v) {
            int k = (int)lroundf((partAt(v) - 1.0f) * 64.0f) - 1;
            ASSERT_TRUE(k >= 0 && k < 12) << "vertex " << v << " names no corner";
            if (v < 12) {
                EXPECT_EQ(k, v) << "a corner names itself";
            }
            std::set<int> folded = litPixels(first + v, 1);
            EXPECT_EQ(folded, unfolded[(size_t)k]) << "vertex " << v << " folded lands off corner " << k;
            moved += folded != unfolded[(size_t)v];
        }
        EXPECT_GE(moved, 25) << "the midpoints move when folded";
    }
}

// Manual flight over the jungle: after a few frames the crown heights are back, agree with the
// instance list, and the floor keeps the diving camera above the crowns.
TEST(ForestCanopy, ManualFlightKnowsTheCrownsAndStaysAbove)
{
    ASSERT_TRUE(rendererReady());
    setupTargets(kW, kH, presetForLevel(1), 1.0f, true);
    resetHeightmap();
    dropFrameHistory();
    resetWorld(1);
    float ground = fmaxf(terrainH(Vec2{-600.0f, -800.0f}, 8.0f), 0.0f);
    float yaw = 200.0f * kDeg;
    // The flight measures its heading from +x towards +z, the views here from +z towards +x;
    // swapping sine and cosine converts, so 200 degrees becomes -110.
    FlightPlace place = {-600.0, -800.0, ground + 90.0f, atan2f(cosf(yaw), sinf(yaw)), -60.0f * kDeg};
    startFlight(1, 12.0f, &place);
    ASSERT_TRUE(gFlight.manual);
    int frames = 0;
    bool valid = false;
    // The crown heights arrive some frames after they are drawn. A time step of 0 keeps the camera
    // still meanwhile, so the map and the instance list describe the same view.
    while (!valid && frames < 8) {
        renderFlightFrame(flightFrameInputs(0.0f, output(), kW, kH));
        ++frames;
        valid = canopyMap().valid;
    }
    ASSERT_TRUE(valid) << "no crown heights after " << frames << " frames";
    EXPECT_LE(frames, 5);
    // The newest map and the last placement come from the same standing camera.
    TreeLists lists = readTreeLists();
    // The map rebuilt on the processor: each crown raises all the cells its surrounding square
    // touches, and the highest top wins.
    std::vector<float> expected((size_t)CANOPY_GRID_N * CANOPY_GRID_N, 0.0f);
    const CanopyMap& map = canopyMap();
    for (int k = 0; k < TREE_LIST_COUNT; ++k)
        for (const TreeInstance& t : lists.list[k]) {
            float top, r;
            if (k == 3) {
                if (t.b[1] == 0.0f) continue;  // understory plants are not crowns
                top = t.a[1] + t.a[3] + 1.0f;
                // Palms spread over their full-grown reach, so the fade is divided out; the other
                // crowns below use their stored, faded size.
                r = t.b[0] / (0.4f + 0.6f * t.d[0]);
            } else {
                top = t.a[1] + t.a[3] + crownTop(t.type(), t.b[0], t.b[1]);
                r = crownSide(t.type(), t.b[0], t.a[3]);
            }
            double wx = worldX(t.a[0]), wz = worldZ(t.a[2]);
            // Cells are 8 m wide. A crown 100 m from the map's edge with a reach of 8.56 m covers
            // cells 11 to 13. floor matters left of the edge, where a bare cast would round -0.5
            // up to cell 0.
            int i0 = (int)floor((wx - r - map.worldX0) / 8.0), i1 = (int)floor((wx + r - map.worldX0) / 8.0);
            int j0 = (int)floor((wz - r - map.worldZ0) / 8.0), j1 = (int)floor((wz + r - map.worldZ0) / 8.0);
            for (int j = j0 < 0 ? 0 : j0; j <= j1 && j < CANOPY_GRID_N; ++j)
                for (int i = i0 < 0 ? 0 : i0; i <= i1 && i < CANOPY_GRID_N; ++i)
                    expected[(size_t)j * CANOPY_GRID_N + i] = fmaxf(expected[(size_t)j * CANOPY_GRID_N + i], top);
        }
    // Cells whose 40 m surroundings lie in the view: every crown that reaches them was drawn.
    int compared = 0, agreeing = 0;
    for (int j = 0; j < CANOPY_GRID_N; ++j)
        for (int i = 0; i < CANOPY_GRID_N; ++i) {
            // Goes from world to local coordinates; the subtraction is done before the narrowing
            // to float, so that large world positions do not cost precision.
            float cx = (float)(map.worldX0 - worldX(0.0f)) + 8.0f * (float)i + 4.0f;
            float cz = (float)(map.worldZ0 - worldZ(0.0f)) + 8.0f * (float)j + 4.0f;
            bool inView = true;
            for (int corner = 0; corner < 4 && inView; ++corner) {
                float px = cx + (corner & 1 ? 40.0f : -40.0f), pz = cz + (corner & 2 ? 40.0f : -40.0f);
                float py = terrainH(Vec2{px, pz}, 4.0f);
                const float* m = gFrame.viewProj;
                float clip[4];
                // The matrix is stored column by column. A corner counts as seen when it is more
                // than 1 m ahead and within the side planes.
                for (int r = 0; r < 4; ++r) clip[r] = m[r] * px + m[4 + r] * py + m[8 + r] * pz + m[12 + r];
                inView = clip[3] > 1.0f && fabsf(clip[0]) < clip[3] && fabsf(clip[1]) < clip[3];
            }
            float want = expected[(size_t)j * CANOPY_GRID_N + i];
            float got = canopyHeightAt(cx, cz);
            // Holds for each cell, in view or not: the map may know crowns that are missing from
            // the lists, but must not lie lower than a listed one.
            EXPECT_GE(got, want - 1e-3f) << "cell " << i << "," << j;
            if (!inView || want <= 0.0f) continue;
            ++compared;
            agreeing += fabsf(got - want) < 1e-3f;
        }
    EXPECT_GT(compared, 30);
    EXPECT_EQ(agreeing, compared);

    // Dive towards the crowns; the floor keeps the camera at least 3 m above them.
    int over = 0;
    for (int step = 0; step < 60; ++step) {
        // Set anew before each step, so the camera keeps pushing down at about 52 degrees whatever
        // the step does to the pitch.
        gFlight.pitch = -0.9f;
        simulationStep(1.0f / 20.0f);
        float crowns = canopyHeightAt(gFlight.position.x, gFlight.position.z);
        // A height of 0 means no crown in this cell, so there is nothing to keep clear of.
        if (crowns > 0.0f) {
            ++over;
            EXPECT_GE(gFlight.position.y, crowns + 3.0f - 0.01f) << "step " << step;
        }
        // One frame for every four steps, 15 in all, lets the crown map follow the moving camera.
        if (step % 4 == 3) renderFlightFrame(flightFrameInputs(1.0f / 20.0f, output(), kW, kH));
    }
    // More than half of the steps must pass over crowns, or the clearance would hardly have been
    // tested.
    EXPECT_GT(over, 30);
    // The flight keeps its own record of the smallest clearance, which has to agree with the
    // distances measured above.
    EXPECT_GE(gFlight.minCanopyClearance, 3.0f - 0.01f);
}

// A picture of the camera's view without post-processing and water: with term null the picture,
// else the terrain's debug term of that name, which the trees draw too; tree lists in their debug
// colours, the ground flat, passes left out as asked.
std::vector<unsigned char> mistShotPicture(GLuint target, int w, int h, const char* term, bool treeDebug, bool flat,
                                           uint32_t skip)
{
    int32_t number = 0;
    for (int32_t t = 1; t <= TERRAIN_DEBUG_TERM_COUNT; ++t)
        if (term && !strcmp(term, terrainDebugTermName(t))) number = t;
    setTerrainDebugTerm(number);
    setTreeDebugTerm(number);
    setTreeDebug(treeDebug);
    setFlatTerrain(flat);
    FrameInputs in = flightFrameInputs(0.0f, target, w, h);
    in.skipPasses = skip | PASS_POST | PASS_WATER;
    renderFlightFrame(in);
    setTerrainDebugTerm(0);
    setTreeDebugTerm(0);
    setTreeDebug(false);
    setFlatTerrain(false);
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return rgba;
}

// From altitude nearly every tree stands beyond the ordinary trees' reach, where the painted
// canopy stands for them: a far tree is seen through the air in front of the canopy around it,
// not through less (a crown higher up, which stood dark over a pale plain) or more of it (a trunk
// down to the misty ground, which stood as a pale stick). Trees are told from the ground by their
// flat debug colours over a flat ground; each tree pixel of a narrow run (a far crown or a trunk)
// is set beside the terrain just left and right of its run.
TEST(ForestInMist, FarTreesAreSeenThroughTheCanopysAir)
{
    ASSERT_TRUE(rendererReady());
    LocationCode code;
    ASSERT_TRUE(decodeLocation("00000-2QZXZ-FZYTG-MY9V9", &code));  // seed 5, 17:00, 330 m up
    const int w = 960, h = 540;
    setupTargets(w, h, presetForLevel(2), 1.0f, true);
    resetHeightmap();
    dropFrameHistory();
    FlightPlace place = flightPlaceOf(code);
    startFlight(code.seed, code.hour, &place);
    static GLuint target;
    if (!target) target = makeOutputTarget(w, h);
    mistShotPicture(target, w, h, nullptr, false, false, 0);  // the heightmap and the tree lists
    std::vector<unsigned char> mask = mistShotPicture(target, w, h, nullptr, true, true, 0);
    std::vector<unsigned char> ground = mistShotPicture(target, w, h, nullptr, true, true, PASS_TREES);
    std::vector<unsigned char> fog = mistShotPicture(target, w, h, "fog", false, false, 0);
    std::vector<unsigned char> picture = mistShotPicture(target, w, h, nullptr, false, false, 0);
    auto at = [&](const std::vector<unsigned char>& img, int x, int y, int c) { return (int)img[((size_t)y * w + x) * 4 + c]; };
    auto tree = [&](int x, int y) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += abs(at(mask, x, y, c) - at(ground, x, y, c));
        return d > 12;
    };
    // The flat ground is one colour (that of the bottom row, the valley); anything else is sky.
    auto terrain = [&](int x, int y) { return abs(at(ground, x, y, 1) - at(ground, w / 2, 0, 1)) <= 2 && !tree(x, y); };
    double fogOff = 0.0, fogBeside = 0.0, lightOff = 0.0, lightBeside = 0.0;
    int pixels = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 1; x < w - 1; ++x) {
            if (!tree(x, y)) continue;
            int l = x, r = x;
            while (l > 0 && tree(l, y)) --l;
            while (r < w - 1 && tree(r, y)) ++r;
            if (r - l > 12 || !terrain(l, y) || !terrain(r, y)) continue;
            double fogSide = 0.5 * (at(fog, l, y, 1) + at(fog, r, y, 1));
            double lightSide = 0.0, light = 0.0;
            for (int c = 0; c < 3; ++c) {
                lightSide += 0.5 * (at(picture, l, y, c) + at(picture, r, y, c));
                light += at(picture, x, y, c);
            }
            fogOff += fabs(at(fog, x, y, 1) - fogSide);
            fogBeside += fogSide;
            lightOff += fabs(light - lightSide);
            lightBeside += lightSide;
            ++pixels;
        }
    ASSERT_GT(pixels, 1000) << "the valley should hold far trees";
    printf("%d tree pixels: fog off by %.3f, brightness off by %.3f of the terrain's beside\n", pixels, fogOff / fogBeside,
           lightOff / lightBeside);
    // Seen through their own air the trees are off by 0.08 in the fog and 0.09 in brightness; with
    // the canopy's air but their bark as it is below the canopy, by 0.065 in brightness.
    EXPECT_LT(fogOff / fogBeside, 0.06);
    EXPECT_LT(lightOff / lightBeside, 0.05);
}

}  // namespace
