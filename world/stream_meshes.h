// Stream ribbons: the rills of side valleys, the plateau streams that feed canyon falls and the
// outflows of mountain lakes, sampled on the processor and turned into triangle ribbons that
// the renderer draws. Meshes are cached per source and kept in the origin block they were built
// in; the output is shifted into the current block. Nothing here draws.
#pragma once
#include <stdint.h>
#include "base/small_math.h"

enum {
    STREAM_KIND_RILL = 0,     // side valley rill, key = valley index
    STREAM_KIND_FALL = 1,     // canyon fall feed, key = canyon cell
    STREAM_KIND_OUTFLOW = 2,  // mountain lake outflow, key = z cell + x cell * 2^20
    STREAM_MESH_SLOTS = 12,
    STREAM_MESH_VERTICES = 4800,  // per mesh
    STREAM_OUTPUT_MAX = 32000,    // vertices of one frame's output
    STREAM_RUN_SAMPLES = 1200,    // samples of one run
    CASCADE_MAX = 16,
};

// One ribbon vertex (two vec4 for the renderer).
struct StreamVertex {
    float x, y, z;  // local; y = water height + 0.3 m
    float along;    // metres along the stream, the texture coordinate of the flow
    float side;     // -1 left edge, +1 right edge
    float white;    // white water, 0..1
    float ratio;    // w / (w + 2): where the water ends and the wet bank begins across
    float fade;     // 0..1
};

struct LakeRecord;

// The wave that varies a stream's half-width along it.
float streamWave(float a, float ph);
// The ribbon of one source, built in the current origin block: the rill of side valley `key`,
// the stream that feeds the fall of canyon cell `key`, or the outflow of `lake` (key unused).
// Returns the vertex count (whole triangles, at most capacity); an outflow's up to four
// steepest points (local x, height, local z) go to cascades.
int32_t streamMesh(int32_t kind, int64_t key, const LakeRecord* lake, StreamVertex* out, int32_t capacity,
                   Vec3 cascades[4], int32_t* cascadeCount);
// Rebuilds this frame's stream vertices for the camera (local) when the set of sources or the
// origin block changed since the last build; returns false, leaving the output untouched,
// when nothing changed. out holds STREAM_OUTPUT_MAX vertices.
bool buildStreamMeshes(Vec2 camera, StreamVertex* out, int32_t* count);
// Copies min(n, count) cascade points (local x, height, local z) of the current lake outflows.
int32_t copyCascades(Vec3* out, int32_t n);
// Forgets every mesh, the cascade table and the last build.
void clearStreamMeshes();
