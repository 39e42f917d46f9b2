// Unit meshes of the forest, its buffers and the tree draws.
#include "renderer/tree_meshes.h"
#include "platform/memory.h"
#include "renderer/pass_probe.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/world_program.h"
#include "base/math_approx.h"
#include "base/small_math.h"

static const int32_t kEdgeSlots = 4096;  // midpoint table of one subdivision step (power of two)

struct TreeDrawState {
    TreeBuffers buffers;
    bool debug;
    int32_t debugTerm;  // the terrain's numbering; the trees draw the air's terms (mist, fog)
    int32_t lowerCap;   // 0: the full cap
};
// Static storage starts zeroed, so until a setter is called the full cap applies and the debug
// colours are off.
static TreeDrawState gTrees;

const TreeBuffers& treeBuffers() { return gTrees.buffers; }
void setTreeDebug(bool on) { gTrees.debug = on; }
void setTreeDebugTerm(int32_t term) { gTrees.debugTerm = term; }
int32_t treeListCap() { return gTrees.lowerCap > 0 ? gTrees.lowerCap : TREE_LIST_CAP; }
void setTreeListCap(int32_t cap) { gTrees.lowerCap = cap > 0 && cap < TREE_LIST_CAP ? cap : 0; }

// Write position for the mesh under construction. beginMesh sets base and firstIndex; overflow is
// set by the add functions and stays set, so one check after the last mesh covers all of them.
struct MeshBuilder {
    TreeMeshData* data;
    int32_t base;        // first vertex of the mesh being built
    int32_t firstIndex;  // and its first index
    bool overflow;
};

// Returns the index relative to the mesh's base, the form addTriangle stores. When the array is
// full it returns 0, so callers can carry on without leaving the arrays and the failure surfaces
// through overflow.
static int32_t addVertex(MeshBuilder* b, float x, float y, float z, float w)
{
    TreeMeshData* d = b->data;
    if (d->vertexCount >= TREE_VERTEX_CAPACITY) {
        b->overflow = true;
        return 0;
    }
    float* v = d->vertices + 4 * d->vertexCount;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
    return d->vertexCount++ - b->base;
}

static void addTriangle(MeshBuilder* b, int32_t i0, int32_t i1, int32_t i2)
{
    TreeMeshData* d = b->data;
    // A triangle is stored whole or dropped whole, so the index count stays a multiple of three,
    // which addCrown's face count relies on.
    if (d->indexCount + 3 > TREE_INDEX_CAPACITY) {
        b->overflow = true;
        return;
    }
    d->indices[d->indexCount++] = (uint32_t)i0;
    d->indices[d->indexCount++] = (uint32_t)i1;
    d->indices[d->indexCount++] = (uint32_t)i2;
}

// Divides by the length without a check, so the vector must not be zero. Icosahedron corners and
// the sums of two neighbouring sphere points meet this.
static void normaliseInPlace(float* v)
{
    float l = sqrtf32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

// Open-addressed hash table from an edge to its midpoint's vertex index. A probe ends only at a
// match or an empty slot, so the table must never fill up.
struct EdgeTable {
    uint64_t keys[kEdgeSlots];  // (smaller << 32 | larger) + 1; 0 marks an empty slot
    int32_t mids[kEdgeSlots];
};

// The midpoint of an edge, pushed onto the unit sphere; made once and shared by both faces. Its
// part value is `w`.
static int32_t midpoint(MeshBuilder* b, EdgeTable* t, int32_t i, int32_t j, float w)
{
    uint64_t lo = (uint64_t)(i < j ? i : j), hi = (uint64_t)(i < j ? j : i);
    uint64_t key = (lo << 32 | hi) + 1;
    uint32_t slot = (uint32_t)((key * 0x9E3779B97F4A7C15ull) >> 52) & (kEdgeSlots - 1);
    while (t->keys[slot] && t->keys[slot] != key) slot = (slot + 1) & (kEdgeSlots - 1);
    if (t->keys[slot]) return t->mids[slot];
    const float* a = b->data->vertices + 4 * (b->base + i);
    const float* c = b->data->vertices + 4 * (b->base + j);
    float m[3] = {a[0] + c[0], a[1] + c[1], a[2] + c[2]};
    normaliseInPlace(m);
    t->keys[slot] = key;
    t->mids[slot] = addVertex(b, m[0], m[1], m[2], w);
    return t->mids[slot];
}

// Part value of a crown vertex that folds onto corner k of the icosahedron; still a crown's (up
// to 1.5) for the vertex shader, which reads k back as round((part - 1) * 64) - 1.
static float foldPart(int32_t k) { return 1.0f + (float)(k + 1) / 64.0f; }

// A crown: the icosahedron subdivided `levels` times, counter-clockwise seen from outside. With
// `foldable` (one level only) every vertex names in its part value the corner it folds onto: a
// corner itself, a midpoint the lower-numbered corner of its edge. Folded so, each face of the
// subdivision keeps one triangle, the icosahedron's face it came from with its turn, and the
// other three have no area.
static void addCrown(MeshBuilder* b, int32_t levels, bool foldable = false)
{
    static const float g = 1.618034f;
    static const float corners[12][3] = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                                         {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    static const int32_t faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    int32_t first = b->data->vertexCount - b->base;
    bool fold = foldable && levels == 1;
    for (int32_t k = 0; k < 12; ++k) {
        float v[3] = {corners[k][0], corners[k][1], corners[k][2]};
        normaliseInPlace(v);
        addVertex(b, v[0], v[1], v[2], fold ? foldPart(k) : 1.0f);
    }
    // Faces of the current level live at the end of the index array; each step replaces them.
    int32_t faceStart = b->data->indexCount;
    for (const int32_t* f : faces) addTriangle(b, first + f[0], first + f[1], first + f[2]);
    EdgeTable* table = (EdgeTable*)memAlloc(sizeof(EdgeTable));
    for (int32_t level = 0; level < levels && !b->overflow; ++level) {
        for (int32_t s = 0; s < kEdgeSlots; ++s) table->keys[s] = 0;
        int32_t faceCount = (b->data->indexCount - faceStart) / 3;
        uint32_t* old = (uint32_t*)memAlloc((size_t)faceCount * 3 * sizeof(uint32_t));
        for (int32_t k = 0; k < faceCount * 3; ++k) old[k] = b->data->indices[faceStart + k];
        b->data->indexCount = faceStart;
        for (int32_t f = 0; f < faceCount; ++f) {
            int32_t a = (int32_t)old[3 * f], c = (int32_t)old[3 * f + 1], e = (int32_t)old[3 * f + 2];
            // The corners are the first 12 vertices of the crown.
            auto w = [&](int32_t i, int32_t j) { return fold ? foldPart((i < j ? i : j) - first) : 1.0f; };
            int32_t ac = midpoint(b, table, a, c, w(a, c)), ce = midpoint(b, table, c, e, w(c, e)),
                    ea = midpoint(b, table, e, a, w(e, a));
            addTriangle(b, a, ac, ea);
            addTriangle(b, ac, c, ce);
            addTriangle(b, ea, ce, e);
            addTriangle(b, ac, ce, ea);
        }
        memFree(old);
    }
    memFree(table);
}

// Rings of `segments` vertices (cos a, height, sin a, part) joined by two triangles per segment,
// wrapping around, counter-clockwise seen from outside.
static void addRings(MeshBuilder* b, int32_t segments, const float* heights, int32_t ringCount, float part)
{
    int32_t first = b->data->vertexCount - b->base;
    for (int32_t i = 0; i < ringCount; ++i)
        for (int32_t j = 0; j < segments; ++j) {
            float a = 2.0f * PI_F * (float)j / (float)segments;
            addVertex(b, cosApprox(a), heights[i], sinApprox(a), part);
        }
    for (int32_t i = 0; i + 1 < ringCount; ++i)
        for (int32_t j = 0; j < segments; ++j) {
            int32_t jn = (j + 1) % segments;
            int32_t v00 = first + i * segments + j, v10 = first + (i + 1) * segments + j;
            int32_t v01 = first + i * segments + jn, v11 = first + (i + 1) * segments + jn;
            addTriangle(b, v00, v10, v01);
            addTriangle(b, v01, v10, v11);
        }
}

// Strips of `steps` + 1 rows along t, one vertex per side value, two triangles per step and pair
// of neighbouring sides. Seen with the sides running to the viewer's left, they are
// counter-clockwise (vines are turned that way by the vertex stage).
static void addStrips(MeshBuilder* b, int32_t strips, int32_t steps, const float* sides, int32_t sideCount, float part)
{
    for (int32_t s = 0; s < strips; ++s) {
        int32_t first = b->data->vertexCount - b->base;
        for (int32_t i = 0; i <= steps; ++i)
            for (int32_t k = 0; k < sideCount; ++k) addVertex(b, (float)s, (float)i / (float)steps, sides[k], part);
        for (int32_t i = 0; i < steps; ++i)
            for (int32_t k = 0; k + 1 < sideCount; ++k) {
                int32_t a = first + i * sideCount + k, c = a + 1;
                int32_t e = a + sideCount, f = e + 1;
                addTriangle(b, a, c, e);
                addTriangle(b, e, c, f);
            }
    }
}

static void beginMesh(MeshBuilder* b)
{
    b->base = b->data->vertexCount;
    b->firstIndex = b->data->indexCount;
}

// Takes the counts from how far the arrays grew since beginMesh, so the two calls must enclose
// everything belonging to one mesh and meshes cannot be interleaved.
static void endMesh(MeshBuilder* b, TreeMesh which)
{
    TreeMeshRange& r = b->data->meshes[which];
    r.firstIndex = (uint32_t)b->firstIndex;
    r.indexCount = (uint32_t)(b->data->indexCount - b->firstIndex);
    r.baseVertex = b->base;
    r.vertexCount = b->data->vertexCount - b->base;
}

bool buildTreeMeshData(TreeMeshData* out)
{
    out->vertexCount = 0;
    out->indexCount = 0;
    MeshBuilder b = {out, 0, 0, false};
    static const float treeRings[3] = {0.0f, 0.2f, 1.0f};
    static const float branchRings[3] = {0.0f, 0.5f, 1.0f};
    static const float palmRings[4] = {0.0f, 0.1f, 0.55f, 1.0f};
    static const float twoSides[2] = {-1.0f, 1.0f};
    static const float threeSides[3] = {-1.0f, 0.0f, 1.0f};

    beginMesh(&b);
    addCrown(&b, 3);
    addRings(&b, 8, treeRings, 3, 0.0f);
    addStrips(&b, 6, 8, twoSides, 2, 3.0f);
    for (int32_t k = 0; k < 4; ++k) addRings(&b, 5, branchRings, 3, 4.0f + (float)k);
    endMesh(&b, MESH_DETAILED);

    beginMesh(&b);
    addCrown(&b, 2);
    addRings(&b, 5, treeRings, 3, 0.0f);
    endMesh(&b, MESH_FAR);

    beginMesh(&b);
    addRings(&b, 5, palmRings, 4, 0.0f);
    addStrips(&b, 9, 4, threeSides, 3, 2.0f);
    endMesh(&b, MESH_PALM);

    beginMesh(&b);
    addCrown(&b, 1, true);
    addRings(&b, 4, treeRings, 3, 0.0f);
    endMesh(&b, MESH_CHEAP_FAR);
    return !b.overflow;
}

static void writeCommand(uint32_t* c, const TreeMeshRange& r)
{
    c[0] = r.indexCount;
    // With an instance count of 0, a list that receives no instances draws nothing.
    c[1] = 0;
    c[2] = r.firstIndex;
    c[3] = (uint32_t)r.baseVertex;
    c[4] = 0;
}

void treeCommandTemplate(const TreeMeshData& data, uint32_t out[TREE_LIST_COUNT * DRAW_COMMAND_WORDS])
{
    writeCommand(out, data.meshes[MESH_DETAILED]);
    writeCommand(out + DRAW_COMMAND_WORDS, data.meshes[MESH_DETAILED]);
    writeCommand(out + 2 * DRAW_COMMAND_WORDS, data.meshes[MESH_FAR]);
    writeCommand(out + 3 * DRAW_COMMAND_WORDS, data.meshes[MESH_PALM]);
    writeCommand(out + 4 * DRAW_COMMAND_WORDS, data.meshes[MESH_CHEAP_FAR]);
}

void buildTreeMeshes()
{
    TreeBuffers& t = gTrees.buffers;
    TreeMeshData* data = (TreeMeshData*)memAlloc(sizeof(TreeMeshData));
    buildTreeMeshData(data);
    treeCommandTemplate(*data, t.commandTemplate);

    gl.glGenVertexArrays(1, &t.vertexArray);
    gl.glGenBuffers(1, &t.vertexBuffer);
    gl.glGenBuffers(1, &t.indexBuffer);
    gl.glBindVertexArray(t.vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, t.vertexBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)data->vertexCount * 4 * (GLsizeiptr)sizeof(float), data->vertices,
                    GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE_, 4 * sizeof(float), nullptr);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.indexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)data->indexCount * (GLsizeiptr)sizeof(uint32_t), data->indices,
                    GL_STATIC_DRAW);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    memFree(data);

    gl.glGenBuffers(1, &t.commandBuffer);
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, t.commandBuffer);
    gl.glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof t.commandTemplate, t.commandTemplate, GL_DYNAMIC_DRAW);
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    gl.glGenBuffers(1, &t.instanceBuffer);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, t.instanceBuffer);
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER,
                    (GLsizeiptr)TREE_LIST_COUNT * TREE_LIST_CAP * TREE_INSTANCE_VEC4 * 4 * (GLsizeiptr)sizeof(float),
                    nullptr, GL_DYNAMIC_DRAW);
    gl.glGenBuffers(CANOPY_RING_SLOTS, t.canopyBuffers);
    for (GLuint buffer : t.canopyBuffers) {
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
        gl.glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)CANOPY_GRID_N * CANOPY_GRID_N * (GLsizeiptr)sizeof(uint32_t),
                        nullptr, GL_DYNAMIC_READ);
    }
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

// The lists as the frame tool's split of the work names them.
static const char* const kListNames[TREE_LIST_COUNT] = {"trees near", "trees middle", "trees far", "plants",
                                                        "trees distant"};

void drawTrees(const FrameUniforms& f)
{
    const QualityPreset& preset = currentPreset();
    const TreeBuffers& t = gTrees.buffers;
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);
    gl.glFrontFace(GL_CCW);
    gl.glBindVertexArray(t.vertexArray);
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, t.commandBuffer);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, t.instanceBuffer);
    // The plants (list 3) last: they are seen from both sides.
    static const int32_t kOrder[TREE_LIST_COUNT] = {0, 1, 2, 4, 3};
    for (int32_t list : kOrder) {
        bool lighter = list == 2 || list == 4;
        // The lighter lists of a cheap preset take the air from the vertices; without leaf clusters
        // they have a program that lacks both the clusters and the air per pixel, since a software
        // rasterizer would run them under their switches for every crown fragment.
        int32_t rough = lighter && preset.cheap ? 1 : 0;
        bool cheapFar = rough && !(preset.leafCluster > 1.0f);
        GLuint program = !lighter ? gPrograms.treesNear : cheapFar ? gPrograms.treesCheapFar : gPrograms.trees;
        useWorldProgram(program, f);
        gl.glUniform2f(uniformLocation(program, "uLodFade"), preset.lodNear, preset.lodMid);
        gl.glUniform1f(uniformLocation(program, "uLeafCluster"), preset.leafCluster);
        gl.glUniform1i(uniformLocation(program, "uInstBase"), list * treeListCap());
        gl.glUniform1i(uniformLocation(program, "uRoughNormal"), rough);
        gl.glUniform1i(uniformLocation(program, "uVertexAerial"), rough);
        gl.glUniform1i(uniformLocation(program, "uMeshDetail"), list == 2 ? 1 : list == 4 ? 0 : 2);
        gl.glUniform1f(uniformLocation(program, "uTreeDist"), preset.treeDist);
        gl.glUniform1i(uniformLocation(program, "uDebugList"), gTrees.debug ? list + 1 : 0);
        gl.glUniform1i(uniformLocation(program, "uDebugTerm"), gTrees.debugTerm);
        if (list == 3) gl.glDisable(GL_CULL_FACE);
        gl.glDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT,
                                  (const void*)(uintptr_t)(list * DRAW_COMMAND_WORDS * sizeof(uint32_t)));
        markPass(kListNames[list]);
    }
    gl.glDisable(GL_CULL_FACE);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}
