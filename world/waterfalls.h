// Waterfalls: canyon falls where a plateau stream drops over the gorge wall, and side-valley
// falls over a valley's rock step; their records and caches, the nearest-first table for the
// renderer and the statistics, and the flight's queries. The shader twin of fallStream is in
// shaders/prelude/70_falls.glsl. The stream ribbons are built in stream_meshes.cpp.
#pragma once
#include <stdint.h>
#include "base/small_math.h"

enum {
    FALL_TABLE_MAX = 12,     // entries of the falls table at most
    CANYON_FALL_SLOTS = 48,
    VALLEY_FALL_SLOTS = 8,
};

static const float CANYON_FALL_CELL = 240.0f;  // metres of world z per canyon fall candidate

struct WaterfallRecord {
    int64_t key;          // canyon cell k, or side valley index k
    uint8_t active;       // the cell holds a fall
    double x, z;          // world position of the lip, metres
    float lip;            // height of the water surface where it tips over
    float width;          // metres
    float flowX, flowZ;   // horizontal unit direction down the fall, towards where the water goes
    float bottom;         // water surface or ground where the water lands
    float random;         // 0..1, varies the drawing
};

// One entry of the falls table (the renderer's FallBuf, three vec4).
struct FallEntry {
    float lipX, lipY, lipZ;  // lip, local to the origin block; lipY is the lip height
    float width;
    float flowX, flowZ;
    float drop;              // lip height minus bottom
    float random;
    float bottom;
    float kind;              // 0 canyon fall, 1 side valley fall
    float unused0, unused1;
};

// The falls' own 32-bit hash of a 64-bit cell index k and a seed s.
uint32_t fallHash(int64_t k, uint32_t s);
// The fall of canyon cell k (world z in [240 k, 240 (k + 1))) and the fall at the step of side
// valley k, through their caches.
WaterfallRecord canyonFall(int64_t k);
WaterfallRecord sideValleyFall(int64_t k);
// The table entries of the at most n (capped at 12) falls nearest the camera (local) within
// radius, nearest first; returns their number.
int32_t gatherFalls(Vec2 camera, float radius, int32_t n, FallEntry out[FALL_TABLE_MAX]);
// The renderer's uFalls from a gathered table: (lip x, lip z, flow x, flow z) of each canyon
// fall, a far-away dummy for side valley falls and unused entries.
void fillFallUniforms(const FallEntry* entries, int32_t count, Vec4 out[FALL_TABLE_MAX]);
// Scans canyon cells from upper world z down to lower; the world z of the first active fall
// with lower <= z <= upper goes to *z. False when there is none.
bool fallBetween(double upperZ, double lowerZ, double* z);
// Distance from the camera (local x, height, local z) to the nearest fall's middle height or
// lake outflow cascade (plus 60 m); 1e9 when none is near.
float nearestWaterfall(Vec3 camera);
// The stream above a canyon fall, over a uFalls-style table: (distance from the stream's
// axis, -50, flow direction x, z), or (1e5, -50, 0, 0) away from every stream.
Vec4 fallStream(Vec2 p, const Vec4* falls, int32_t count);

// Clears the fall caches and the stream meshes when the seed or the origin's x block (with
// which the river valley moves) differs from the one they were built for. Returns true when
// it cleared them.
bool syncFallCaches();
// Forgets every cached fall and stream mesh.
void clearFallCaches();
