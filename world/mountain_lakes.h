// Mountain lakes (one candidate per 2048 m cell) and bank lakes on terraces beside the river
// (one candidate per 900 m of world z): their records and caches, the bowl that withLake cuts
// into the ground, and the nearest-first table uLakes / uLakePhs for the renderer.
// Twins of shaders/prelude/40_lakes.glsl; the shader knows only the uploaded table.
#pragma once
#include <stdint.h>
#include "base/small_math.h"

struct LakeRecord {
    bool active;
    int32_t kind;        // 0 mountain lake, 1 bank lake
    int64_t cx, cz;      // cell: (cx, cz) of a mountain lake, (0, k) of a bank lake
    float x, z;          // local centre, metres
    float R;             // base radius, metres
    float level;         // height of the water surface, metres
    float phase;         // phase of the wavy outline, radians
    float outflowAngle;  // direction of the lowest rim point, radians from +x towards +z
};

// Level and outflow angle from the lowest of eight rim points at distance R + reach; the level
// lies `drop` below it. Returns the rim spread (highest rim height minus the level).
float lakeRimLevel(LakeRecord* record, float reach, float drop);
// Records of a 2048 m cell (global indices) and of a 900 m river cell, through their caches.
LakeRecord mountainLakeCell(int64_t cx, int64_t cz);
LakeRecord riverLakeCell(int64_t k);

// Forgets every cached record (they are recomputed on demand).
void clearLakeCaches();

float lakeRadius(float R0, float ph, Vec2 q);
float lakeDepth0(float R0);
// The lake whose influence disc (radius 1.3 R + 110, exclusive) contains p, if any.
bool lakeSite(Vec2 p, LakeRecord* out);
// The ground h with the lake bowl, shore and rim of p's lake cut in; level is the lake's
// level, or -1e5 without a lake.
float withLake(Vec2 p, float h, float* level);
// The lake level where p lies inside a lake's outline, else 0 (the river's level); the water
// surface is max(lakeLevel, ground).
float lakeLevel(Vec2 p);

enum { LAKE_GATHER_MAX = 16, LAKE_TABLE_MAX = 12 };
// Active lakes whose centres lie within `radius` of the local camera position, nearest
// first, at most n (<= 16). Returns the count.
int32_t gatherLakes(Vec2 camera, float radius, int32_t n, LakeRecord out[LAKE_GATHER_MAX]);
// uLakes (x, z, R, level per vec4), uLakePhs and uLakeCount for this frame: the 12 nearest
// lakes (8 with the smaller table) within min(0.7 * draw distance, 9000) m.
int32_t fillLakeTable(Vec2 camera, float drawDistance, bool smallTable, float lakes[LAKE_TABLE_MAX * 4],
                      float phases[LAKE_TABLE_MAX]);
