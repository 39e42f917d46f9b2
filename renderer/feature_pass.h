// The world's features on screen: each frame's gathers of ruins, streams, falls and birds from
// the world, their upload into the buffers the feature programs read, and the draws of the ruins
// and birds among the opaque geometry. The water group (river, lakes, streams, falls, fireflies)
// is drawn by water_pass.cpp from the buffers made here.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"
#include "renderer/gl_functions.h"
#include "renderer/quality_presets.h"
#include "world/ruins.h"
#include "world/stream_meshes.h"
#include "world/waterfalls.h"

enum {
    FEATURE_BOX_MAX = 2048,     // ruin boxes gathered per frame
    FEATURE_SITE_MAX = 24,      // ruin sites the shaders know (uRuins)
    FEATURE_BIRD_MAX = 200,     // bird records per frame
    RUIN_CUBE_VERTICES = 24,
    RUIN_CUBE_INDICES = 36,
    BIRD_MESH_POINTS = 33,
};

// One frame's feature tables as the world hands them out, before anything goes to the GPU.
struct FeatureTables {
    RuinBox boxes[FEATURE_BOX_MAX];
    int32_t boxCount;
    Vec4 sites[FEATURE_SITE_MAX];  // uRuins: (local x, local z, R, 0)
    int32_t siteCount;
    StreamVertex streams[STREAM_OUTPUT_MAX];
    int32_t streamCount;
    bool streamsChanged;           // the world built a new set of meshes this frame
    FallEntry falls[FALL_TABLE_MAX];
    int32_t fallCount;
    Vec4 fallSites[FALL_TABLE_MAX];  // uFalls: canyon falls, far-away dummies for the rest
    float birds[FEATURE_BIRD_MAX * 12];
    int32_t birdCount;
};

// The processor side of uploadFeatures: ruins within min(0.5 draw distance, 5000) m, the stream
// meshes, the falls within min(0.4 draw distance, 3000) m and the birds. streamsChanged is false
// (and the stream vertices untouched) when the world kept last frame's meshes.
void gatherFeatureTables(Vec3 camera, const QualityPreset& preset, FeatureTables* out);

// The 24 corners (position, normal) and 36 indices of the cube from -1 to 1, counter-clockwise
// seen from outside.
void buildRuinCube(float vertices[RUIN_CUBE_VERTICES * 6], uint16_t indices[RUIN_CUBE_INDICES]);

// What the feature buffers hold this frame, for the draws.
struct FeatureCounts {
    int32_t boxes, birds, falls, streamVertices;
};

// Makes the ruin cube, the feature storage buffers and the stream vertex array (once, at
// initialisation).
void initFeaturePass();
// Gathers this frame's features and uploads them: RuinBuf and uRuins, the stream vertices when
// the world made new ones, FallBuf and uFalls, BirdBuf. The tables the shaders share go into
// gWorldTables.
void uploadFeatures(const FrameUniforms& frame);
// The same upload from tables made elsewhere (tests, tools).
void uploadFeatureTables(const FeatureTables& tables);
const FeatureTables& featureTables();
FeatureCounts featureCounts();
// Ruins and birds, with the depth test of the opaque passes; leaves culling off.
void drawRuinsAndBirds(const FrameUniforms& frame);
// The stream vertex array and an empty one for draws without vertex buffers.
GLuint streamVertexArray();
GLuint featureEmptyVertexArray();
// Binds FallBuf for the waterfall program.
void bindFallBuffer();
