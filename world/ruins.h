// Ruins: stepped pyramids, walled halls and stone fields placed by two cell systems (river
// cells of 800 m of world z, land squares of 1200 m), their record cache, the oriented boxes
// each is built from, and the queries of the renderer and the flight. The shader twin of
// ruinClear is in shaders/prelude/60_ruins.glsl; drawing the boxes is the renderer's matter.
#pragma once
#include <stdint.h>
#include "base/small_math.h"

enum {
    RUIN_KIND_RIVER = 0,
    RUIN_KIND_LAND = 1,
    RUIN_PYRAMID = 0,
    RUIN_HALL = 1,
    RUIN_STONES = 2,
    RUIN_BOXES_MAX = 40,      // boxes of one ruin at most
    RUIN_CACHE_SLOTS = 1024,
    RUIN_GATHER_MAX = 256,    // ruins considered by one gathering
};

struct RuinRecord {
    int32_t active;  // the cell holds a ruin
    double x, z;     // world position of the centre, metres
    float base;      // ground level of the ruin: lowest sampled ground minus 0.3 m
    float R;         // radius, metres
    float yaw;       // rotation about the vertical, radians
    int32_t type;    // RUIN_PYRAMID, RUIN_HALL or RUIN_STONES
    uint32_t hash;   // seed of all the ruin's details
};

// One box as the renderer's RuinBuf holds it (three vec4).
struct RuinBox {
    float x, y, z;     // centre, local to the origin block
    float yaw;         // radians about the vertical
    float hx, hy, hz;  // half extents, metres
    float material;    // 0 stone block, 1 stair
    float shade;       // 0..1, varies the masonry
    float tone;        // brightness factor (moss amount in the renderer)
    float unused0, unused1;
};

// The record of cell (i, j) of a kind (river cells use j = 0), through the cache.
RuinRecord ruinCell(int32_t kind, int64_t i, int64_t j);
// The boxes of an active ruin, at most `capacity`; returns how many were written.
int32_t ruinBoxes(const RuinRecord& record, RuinBox* out, int32_t capacity);

// The ruins within `radius` of the camera (local), nearest first: their table entries
// (local x, local z, R, 0) and all their boxes. A ruin is only started while 40 box slots
// remain and fewer than tableCapacity entries are written, so none is ever cut. Returns the
// number of boxes; *ruinCount receives the number of table entries.
int32_t gatherRuins(Vec2 camera, float radius, RuinBox* boxes, int32_t boxCapacity, Vec4* table,
                    int32_t tableCapacity, int32_t* ruinCount);
// Horizontal distance to the nearest ruin centre within 1500 m, else 1e9.
float nearestRuinDistance(float x, float z);
// The nearest ruin centre within 2500 m as local (x, base, z) and its radius; false when none.
bool nearestRuin(float x, float z, Vec3* position, float* R);

struct RiverRuin {
    double x, z;    // world centre, metres
    float R;        // radius, metres
    bool building;  // a pyramid or hall rather than a field of stones
};
// The ruin of river cell i (world z in [800 i, 800 (i + 1))); false when the cell has none.
bool riverRuin(int64_t i, RiverRuin* out);
// The highest top of the ruin boxes whose footprint, widened by 1 m, contains the point;
// -1e9 when there is none.
float ruinTopAt(float x, float z);

// The table's floor weight at p: 1 within 0.85 R of a listed ruin, 0 beyond 1.2 R of all.
float ruinClear(Vec2 p, const Vec4* table, int32_t count);

// Forgets every cached record. A slot of another seed is recomputed when it is asked for; the
// whole cache is forgotten by itself when the origin's x block changes, because the river
// valley, which decides where ruins may stand, moves with that block.
void clearRuinCache();
// Records computed so far (cache misses), for tests and benchmarks.
int64_t ruinRecordsComputed();
