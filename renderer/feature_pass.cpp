// Feature gathers and uploads of every frame, the ruin cube, and the ruin and bird draws.
#include "renderer/feature_pass.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/world_program.h"
#include "world/bird_flocks.h"

// Gathers the ruins, streams, waterfalls and birds around the camera each frame, sends them to the
// GPU, and draws the ruins and birds as instances. uploadFeatures fills gTables on the processor,
// then copies it into the world's uniform tables and the buffers in gFeatures. The counts stored
// with that upload drive the draws, so it has to come before drawRuinsAndBirds. initFeaturePass
// creates the GL objects and must run first, with a context current.
enum {
    BINDING_RUINS = 4,  // storage buffer bindings of the feature programs
    BINDING_BIRDS = 5,
    BINDING_FALLS = 6,
    RECORD_BYTES = 48,  // three vec4: a ruin box, a bird or a fall
};

// At a draw distance of 8000 m ruins are gathered within 4000 m, while falls would reach 3200 m
// and are capped at 3000 m.
static const float kRuinRadiusShare = 0.5f;   // of the draw distance
static const float kRuinRadiusMax = 5000.0f;  // metres
static const float kFallRadiusShare = 0.4f;
static const float kFallRadiusMax = 3000.0f;

struct FeaturePassState {
    GLuint cubeArray, cubeVertices, cubeIndices;
    // Has no attributes. The core profile still demands a bound vertex array for every draw, even
    // when the shader fetches its data elsewhere.
    GLuint emptyArray;
    GLuint ruinBuffer, birdBuffer, fallBuffer;
    // Counted in boxes, not bytes; 0 makes the first upload with boxes allocate storage.
    int32_t ruinCapacity;  // boxes the ruin buffer holds
    GLuint streamArray, streamBuffer;
    bool streamsUploaded;  // the stream buffer holds the world's last meshes
    FeatureCounts counts;
};
static FeaturePassState gFeatures;
// Lives on between frames, because the stream meshes in it are refilled only when they change.
static FeatureTables gTables;

void gatherFeatureTables(Vec3 camera, const QualityPreset& preset, FeatureTables* out)
{
    Vec2 cam = {camera.x, camera.z};

    // The gatherer may find more sites than the shaders' table holds; their boxes are drawn all
    // the same, only the first 24 clear the forest and pave the ground.
    static Vec4 sites[RUIN_GATHER_MAX];
    // Keeps the preset's number within the static array; a negative one means no sites.
    int32_t siteCapacity = preset.ruinSites < 0 ? 0 : preset.ruinSites > RUIN_GATHER_MAX ? RUIN_GATHER_MAX : preset.ruinSites;
    int32_t siteCount = 0;
    float ruinRadius = minf(kRuinRadiusShare * preset.drawDistance, kRuinRadiusMax);
    out->boxCount = gatherRuins(cam, ruinRadius, out->boxes, FEATURE_BOX_MAX, sites, siteCapacity, &siteCount);
    out->siteCount = siteCount < FEATURE_SITE_MAX ? siteCount : FEATURE_SITE_MAX;
    for (int32_t i = 0; i < out->siteCount; ++i) out->sites[i] = sites[i];

    int32_t streamCount = 0;
    out->streamsChanged = buildStreamMeshes(cam, out->streams, &streamCount);
    // When nothing changed the old count is kept, as it still belongs to the meshes already in the
    // table; the local 0 would discard them.
    if (out->streamsChanged) out->streamCount = streamCount;

    float fallRadius = minf(kFallRadiusShare * preset.drawDistance, kFallRadiusMax);
    out->fallCount = gatherFalls(cam, fallRadius, FALL_TABLE_MAX, out->falls);
    // Derived from the falls just gathered, so it must follow gatherFalls.
    fillFallUniforms(out->falls, out->fallCount, out->fallSites);

    out->birdCount = writeBirdRecords(out->birds, FEATURE_BIRD_MAX);
}

// Makes a cube from -1 to 1 as interleaved position and normal. Every face has four corners of its
// own, because corners shared between faces could not carry flat normals.
void buildRuinCube(float vertices[RUIN_CUBE_VERTICES * 6], uint16_t indices[RUIN_CUBE_INDICES])
{
    // Per face: normal n and two edge directions s, t with s x t = n, so that the corners
    // -s-t, s-t, s+t, -s+t run counter-clockwise seen from outside.
    static const float faces[6][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},  {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0},
        {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, 0, 1, 0, 1, 0, 0},
    };
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int32_t f = 0; f < 6; ++f) {
        const float* n = faces[f];
        for (int32_t c = 0; c < 4; ++c) {
            float* v = vertices + (f * 4 + c) * 6;
            for (int32_t k = 0; k < 3; ++k) {
                // First face, first corner: n = (1, 0, 0) less s = (0, 1, 0) and t = (0, 0, 1)
                // gives (1, -1, -1).
                v[k] = n[k] + corners[c][0] * n[3 + k] + corners[c][1] * n[6 + k];
                v[3 + k] = n[k];
            }
        }
        // Two triangles along the diagonal from corner 0 to 2, in the same turning sense as the
        // corners. The third face adds 8: 8, 9, 10 and 8, 10, 11.
        static const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int32_t k = 0; k < 6; ++k) indices[f * 6 + k] = (uint16_t)(f * 4 + quad[k]);
    }
}

void initFeaturePass()
{
    float vertices[RUIN_CUBE_VERTICES * 6];
    uint16_t indices[RUIN_CUBE_INDICES];
    buildRuinCube(vertices, indices);
    gl.glGenVertexArrays(1, &gFeatures.cubeArray);
    gl.glGenBuffers(1, &gFeatures.cubeVertices);
    gl.glGenBuffers(1, &gFeatures.cubeIndices);
    gl.glBindVertexArray(gFeatures.cubeArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, gFeatures.cubeVertices);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE_, 6 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE_, 6 * sizeof(float), (const void*)(3 * sizeof(float)));
    // The vertex array records this binding, so it has to be made while cubeArray is bound.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gFeatures.cubeIndices);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);

    gl.glGenVertexArrays(1, &gFeatures.streamArray);
    gl.glGenBuffers(1, &gFeatures.streamBuffer);
    gl.glBindVertexArray(gFeatures.streamArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, gFeatures.streamBuffer);
    gl.glEnableVertexAttribArray(0);
    // The vertex array remembers the buffer, not its storage, so the layout can be set now and the
    // meshes uploaded later.
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE_, sizeof(StreamVertex), nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE_, sizeof(StreamVertex), (const void*)(4 * sizeof(float)));
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);

    gl.glGenVertexArrays(1, &gFeatures.emptyArray);
    gl.glGenBuffers(1, &gFeatures.ruinBuffer);
    gl.glGenBuffers(1, &gFeatures.birdBuffer);
    gl.glGenBuffers(1, &gFeatures.fallBuffer);
    gFeatures.counts = FeatureCounts{};
    gFeatures.ruinCapacity = 0;
    // Makes the next upload send the streams into the new buffer even when the world reports no
    // change.
    gFeatures.streamsUploaded = false;
}

// A storage buffer re-specified with this frame's records (at least one record's room, so that
// the buffer is never empty when bound).
static void respecify(GLuint buffer, const void* data, int32_t records)
{
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    GLsizeiptr bytes = (GLsizeiptr)(records > 0 ? records : 1) * RECORD_BYTES;
    // New storage each time, so the driver need not wait for draws that still read the old
    // records.
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, bytes, records > 0 ? data : nullptr, GL_STREAM_DRAW);
}

void uploadFeatureTables(const FeatureTables& t)
{
    WorldTables& w = gWorldTables;
    // Entries past the count are zeroed, so no site from an earlier frame remains in the table.
    for (int32_t i = 0; i < WORLD_RUIN_MAX; ++i) {
        Vec4 s = i < t.siteCount ? t.sites[i] : Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        w.ruins[i * 4 + 0] = s.x;
        w.ruins[i * 4 + 1] = s.y;
        w.ruins[i * 4 + 2] = s.z;
        w.ruins[i * 4 + 3] = s.w;
    }
    w.ruinCount = t.siteCount;
    // Copies all WORLD_FALL_MAX entries whatever the count, so fallSites must be filled to the
    // end.
    for (int32_t i = 0; i < WORLD_FALL_MAX; ++i) {
        w.falls[i * 4 + 0] = t.fallSites[i].x;
        w.falls[i * 4 + 1] = t.fallSites[i].y;
        w.falls[i * 4 + 2] = t.fallSites[i].z;
        w.falls[i * 4 + 3] = t.fallSites[i].w;
    }
    w.fallCount = t.fallCount;

    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, gFeatures.ruinBuffer);
    // Grows to twice the need and never shrinks: 30 boxes reserve 60, and only a 61st reallocates,
    // to 122. The old contents are lost then, but the upload below rewrites all boxes anyway.
    if (t.boxCount > gFeatures.ruinCapacity) {
        gFeatures.ruinCapacity = 2 * t.boxCount;
        gl.glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)gFeatures.ruinCapacity * RECORD_BYTES, nullptr, GL_STREAM_DRAW);
    }
    if (t.boxCount > 0) gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)t.boxCount * RECORD_BYTES, t.boxes);

    // The world hands out new meshes only when they change; a new buffer takes the last ones.
    if (t.streamsChanged || !gFeatures.streamsUploaded) {
        gl.glBindBuffer(GL_ARRAY_BUFFER, gFeatures.streamBuffer);
        gl.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)t.streamCount * (GLsizeiptr)sizeof(StreamVertex),
                        t.streamCount > 0 ? t.streams : nullptr, GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        // Changed only together with the buffer, so the count always matches the meshes stored in
        // it.
        gFeatures.counts.streamVertices = t.streamCount;
        gFeatures.streamsUploaded = true;
    }

    respecify(gFeatures.fallBuffer, t.falls, t.fallCount);
    respecify(gFeatures.birdBuffer, t.birds, t.birdCount);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    gFeatures.counts.boxes = t.boxCount;
    gFeatures.counts.falls = t.fallCount;
    gFeatures.counts.birds = t.birdCount;
}

void uploadFeatures(const FrameUniforms& f)
{
    gatherFeatureTables(f.camPos, currentPreset(), &gTables);
    uploadFeatureTables(gTables);
}

// Refers to the live table, which the next uploadFeatures overwrites.
const FeatureTables& featureTables() { return gTables; }
FeatureCounts featureCounts() { return gFeatures.counts; }
GLuint streamVertexArray() { return gFeatures.streamArray; }
GLuint featureEmptyVertexArray() { return gFeatures.emptyArray; }

// Draws opaque geometry and leaves blending off and depth writes on for whatever follows.
void drawRuinsAndBirds(const FrameUniforms& f)
{
    const QualityPreset& preset = currentPreset();
    gl.glDisable(GL_BLEND);
    gl.glDepthMask(GL_TRUE_);
    if (gFeatures.counts.boxes > 0) {
        GLuint program = gPrograms.ruins;
        useWorldProgram(program, f);
        // glUniform1i writes to the program in use, so this has to follow useWorldProgram.
        gl.glUniform1i(uniformLocation(program, "uShadowSteps"), preset.shadowSteps);
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, BINDING_RUINS, gFeatures.ruinBuffer);
        // Culling relies on the counter-clockwise corners from buildRuinCube. It is switched off
        // again afterwards, so the birds are drawn from both sides.
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);
        gl.glFrontFace(GL_CCW);
        gl.glBindVertexArray(gFeatures.cubeArray);
        gl.glDrawElementsInstanced(GL_TRIANGLES, RUIN_CUBE_INDICES, GL_UNSIGNED_SHORT, nullptr, gFeatures.counts.boxes);
        gl.glDisable(GL_CULL_FACE);
    }
    if (gFeatures.counts.birds > 0) {
        GLuint program = gPrograms.birds;
        useWorldProgram(program, f);
        gl.glUniform1i(uniformLocation(program, "uShadowSteps"), preset.fxShadowSteps);
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, BINDING_BIRDS, gFeatures.birdBuffer);
        gl.glBindVertexArray(gFeatures.emptyArray);
        // One instance per bird record, with no vertex attributes; only the storage buffer and the
        // vertex and instance numbers feed the shader.
        gl.glDrawArraysInstanced(GL_TRIANGLES, 0, BIRD_MESH_POINTS, gFeatures.counts.birds);
    }
    gl.glBindVertexArray(0);
}

// For the pass that draws the falls: the storage binding must be in place before its draw call.
void bindFallBuffer() { gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, BINDING_FALLS, gFeatures.fallBuffer); }
