// The forest's unit meshes and its GPU buffers, and the five indirect draws of the tree lists.
// The vertex stage bends a unit mesh into each plant; which plants exist is decided by the
// placement pass (forest_pass.cpp), which fills the instance lists and their draw commands.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"
#include "renderer/gl_functions.h"

enum {
    TREE_LIST_COUNT = 5,          // near, middle, far, palms and plants, distant
    TREE_LIST_CAP = 32768,        // instances per list
    TREE_INSTANCE_VEC4 = 4,       // 64 bytes per instance
    DRAW_COMMAND_WORDS = 5,       // index count, instance count, first index, base vertex, base instance
    CANOPY_RING_SLOTS = 3,
    CANOPY_GRID_N = 128,          // cells per side, 8 m each
    TREE_VERTEX_CAPACITY = 2048,  // all unit meshes together
    TREE_INDEX_CAPACITY = 8192,
};

// Tree vertex parts, in aPos.w: 0 trunk ring, 1 crown direction, 2 frond or leaf, 3 vine, 4..7 branch ring.
enum TreeMesh { MESH_DETAILED, MESH_FAR, MESH_PALM, MESH_CHEAP_FAR, TREE_MESH_COUNT };

struct TreeMeshRange {
    uint32_t firstIndex, indexCount;
    int32_t baseVertex, vertexCount;
};

// All unit meshes in one vertex array (vec4 each) and one index array; indices are relative to
// each mesh's base vertex.
struct TreeMeshData {
    float vertices[TREE_VERTEX_CAPACITY * 4];
    uint32_t indices[TREE_INDEX_CAPACITY];
    int32_t vertexCount, indexCount;
    TreeMeshRange meshes[TREE_MESH_COUNT];
};

// Builds the detailed tree (crown subdivided three times, trunk, six vines, four branches), the
// far tree, the palm and plant, and the cheap far tree. False if the capacities were too small.
bool buildTreeMeshData(TreeMeshData* out);

// The draw command template: per list (index count, 0, first index, base vertex, 0); list 1 uses
// the detailed mesh like list 0, list 2 the far mesh, list 3 the palm and list 4 the cheap far
// mesh.
void treeCommandTemplate(const TreeMeshData& data, uint32_t out[TREE_LIST_COUNT * DRAW_COMMAND_WORDS]);

struct TreeBuffers {
    GLuint vertexArray, vertexBuffer, indexBuffer;
    GLuint commandBuffer;                  // indirect draws and storage binding 0
    GLuint instanceBuffer;                 // storage binding 1, 10 MiB
    GLuint canopyBuffers[CANOPY_RING_SLOTS];  // 64 KiB each
    uint32_t commandTemplate[TREE_LIST_COUNT * DRAW_COMMAND_WORDS];
};

// At renderer initialisation: meshes, command template and buffer, instance and canopy buffers.
void buildTreeMeshes();
const TreeBuffers& treeBuffers();
// Instances per list: 32768, or less for a fixture that wants to overfill a list cheaply. The
// placement and the draws use the same value, so list k always starts at k * cap.
int32_t treeListCap();
void setTreeListCap(int32_t cap);
// The five indirect draws, of the lists the placement left (it need not have run this frame).
void drawTrees(const FrameUniforms& frame);
// "--treedebug": each list drawn in a flat colour of its own.
void setTreeDebug(bool on);
// For looking at the air over the forest: with the terrain's number of its "mist" or "fog" term
// the trees draw that term as grey, like the terrain; any other number draws the picture.
void setTreeDebugTerm(int32_t term);
