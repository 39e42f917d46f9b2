// The forest's unit meshes: closed crowns with shared vertices, every face wound
// counter-clockwise seen from outside (the near lists are drawn with back faces culled), indices
// inside their own mesh, and the draw command template.
#include <gtest/gtest.h>
#include <math.h>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include "renderer/tree_meshes.h"

namespace {

struct V3 {
    float x, y, z;
};

// Each vertex is four floats, the position and then a part code. The index counts from the mesh's
// own first vertex, so baseVertex is added before the step to floats, just as an indexed draw adds
// it.
V3 vertexOf(const TreeMeshData& d, const TreeMeshRange& r, uint32_t index)
{
    const float* v = d.vertices + 4 * (r.baseVertex + (int32_t)index);
    return V3{v[0], v[1], v[2]};
}

// The part code tells which piece of the tree a vertex belongs to. The tests below take 0 as
// trunk, 1 as crown, 2 as palm frond, 3 as vine and 4 or more as branch.
float partOf(const TreeMeshData& d, const TreeMeshRange& r, uint32_t index)
{
    return d.vertices[4 * (r.baseVertex + (int32_t)index) + 3];
}

V3 sub(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
// For a face whose corners a, b, e run counter-clockwise as the viewer sees them, cross(b - a, e -
// a) points towards the viewer. The winding tests rest on this.
V3 cross(V3 a, V3 b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Crown vertices have part values from 1 to 1.5 (above 1 the cheap far crown's fold corner).
bool isCrownPart(float part) { return part >= 1.0f && part <= 1.5f; }

// The data is built once, at the first call, and shared by the tests. The expectation runs at each
// call, so a failed build shows up in every test that uses the meshes.
const TreeMeshData& meshes()
{
    static TreeMeshData data;
    static bool built = buildTreeMeshData(&data);
    EXPECT_TRUE(built);
    return data;
}

struct CrownCase {
    TreeMesh mesh;
    // Each subdivision splits a face into four, starting from the 20 faces of an icosahedron.
    int subdivisions;
    int ringSegments;  // of the trunk
};

const CrownCase kCrowns[] = {
    {MESH_DETAILED, 3, 8},
    {MESH_FAR, 2, 5},
    {MESH_CHEAP_FAR, 1, 4},
};

TEST(TreeMeshes, CrownsAreClosedSpheresWoundOutward)
{
    const TreeMeshData& d = meshes();
    for (const CrownCase& c : kCrowns) {
        SCOPED_TRACE(c.mesh);
        const TreeMeshRange& r = d.meshes[c.mesh];
        int crownVertices = 0;
        for (int32_t v = 0; v < r.vertexCount; ++v) {
            if (!isCrownPart(d.vertices[4 * (r.baseVertex + v) + 3])) continue;
            V3 p = vertexOf(d, r, (uint32_t)v);
            EXPECT_NEAR(dot(p, p), 1.0f, 1e-5f);
            ++crownVertices;
        }
        int faces = 20 << (2 * c.subdivisions);
        EXPECT_EQ(crownVertices, faces / 2 + 2) << "midpoints must be shared between neighbouring faces";

        std::map<std::pair<uint32_t, uint32_t>, int> directedEdges;
        int crownFaces = 0;
        for (uint32_t i = 0; i < r.indexCount; i += 3) {
            const uint32_t* t = d.indices + r.firstIndex + i;
            if (!isCrownPart(partOf(d, r, t[0]))) continue;
            ++crownFaces;
            V3 a = vertexOf(d, r, t[0]), b = vertexOf(d, r, t[1]), e = vertexOf(d, r, t[2]);
            V3 centre = V3{(a.x + b.x + e.x) / 3.0f, (a.y + b.y + e.y) / 3.0f, (a.z + b.z + e.z) / 3.0f};
            EXPECT_GT(dot(cross(sub(b, a), sub(e, a)), centre), 0.0f) << "face " << i / 3 << " is wound inward";
            for (int k = 0; k < 3; ++k) ++directedEdges[{t[k], t[(k + 1) % 3]}];
        }
        EXPECT_EQ(crownFaces, faces);
        // Closed and consistently wound: every directed edge once, and its reverse once.
        for (const auto& e : directedEdges) {
            EXPECT_EQ(e.second, 1);
            EXPECT_EQ(directedEdges.count({e.first.second, e.first.first}), 1u);
        }
    }
}

// The cheap far crown folds for small crowns: every vertex moves onto the icosahedron corner its
// part value names. Folded, exactly one triangle of each subdivided face keeps an area, and those
// twenty are the icosahedron itself, closed and wound outward; the other sixty collapse.
TEST(TreeMeshes, CheapCrownFoldsOntoTheIcosahedron)
{
    const TreeMeshData& d = meshes();
    const TreeMeshRange& r = d.meshes[MESH_CHEAP_FAR];
    std::map<int, V3> cornerAt;  // corner number -> the vertex that is that corner
    std::vector<int> cornerOf((size_t)r.vertexCount, -1);
    for (int32_t v = 0; v < r.vertexCount; ++v) {
        float part = partOf(d, r, (uint32_t)v);
        if (!isCrownPart(part)) continue;
        int k = (int)lroundf((part - 1.0f) * 64.0f) - 1;
        ASSERT_GE(k, 0) << "vertex " << v << " names no corner";
        ASSERT_LT(k, 12);
        cornerOf[(size_t)v] = k;
    }
    // The icosahedron's corners keep five neighbours through the subdivision, the midpoints get
    // six; a corner must name itself.
    std::vector<std::set<uint32_t>> neighbours((size_t)r.vertexCount);
    for (uint32_t i = 0; i < r.indexCount; i += 3) {
        const uint32_t* t = d.indices + r.firstIndex + i;
        for (int k = 0; k < 3; ++k) neighbours[t[k]].insert(t[(k + 1) % 3]);
    }
    for (int32_t v = 0; v < r.vertexCount; ++v) {
        int k = cornerOf[(size_t)v];
        if (k < 0 || neighbours[(size_t)v].size() != 5) continue;
        EXPECT_EQ(cornerAt.count(k), 0u) << "two corners name corner " << k;
        cornerAt[k] = vertexOf(d, r, (uint32_t)v);
    }
    ASSERT_EQ(cornerAt.size(), 12u);

    std::map<std::pair<int, int>, int> directedEdges;
    int kept = 0, collapsed = 0;
    for (uint32_t i = 0; i < r.indexCount; i += 3) {
        const uint32_t* t = d.indices + r.firstIndex + i;
        if (!isCrownPart(partOf(d, r, t[0]))) continue;
        int k0 = cornerOf[t[0]], k1 = cornerOf[t[1]], k2 = cornerOf[t[2]];
        if (k0 == k1 || k1 == k2 || k2 == k0) {
            ++collapsed;
            continue;
        }
        ++kept;
        V3 a = cornerAt[k0], b = cornerAt[k1], e = cornerAt[k2];
        V3 centre = V3{(a.x + b.x + e.x) / 3.0f, (a.y + b.y + e.y) / 3.0f, (a.z + b.z + e.z) / 3.0f};
        EXPECT_GT(dot(cross(sub(b, a), sub(e, a)), centre), 0.0f) << "folded face " << i / 3 << " is wound inward";
        ++directedEdges[{k0, k1}];
        ++directedEdges[{k1, k2}];
        ++directedEdges[{k2, k0}];
    }
    EXPECT_EQ(kept, 20);
    EXPECT_EQ(collapsed, 60);
    EXPECT_EQ(directedEdges.size(), 60u);
    for (const auto& e : directedEdges) {
        EXPECT_EQ(e.second, 1);
        EXPECT_EQ(directedEdges.count({e.first.second, e.first.first}), 1u);
    }
}

// Trunk and branch rings: each face's normal points away from the ring's axis.
TEST(TreeMeshes, RingsAreWoundOutward)
{
    const TreeMeshData& d = meshes();
    for (TreeMesh m : {MESH_DETAILED, MESH_FAR, MESH_PALM, MESH_CHEAP_FAR}) {
        const TreeMeshRange& r = d.meshes[m];
        int rings = 0;
        for (uint32_t i = 0; i < r.indexCount; i += 3) {
            const uint32_t* t = d.indices + r.firstIndex + i;
            float part = partOf(d, r, t[0]);
            // Leaves the trunk and the branches; crown, fronds and vines are skipped.
            if (part != 0.0f && part < 4.0f) continue;
            ++rings;
            EXPECT_EQ(partOf(d, r, t[1]), part);
            EXPECT_EQ(partOf(d, r, t[2]), part);
            V3 a = vertexOf(d, r, t[0]), b = vertexOf(d, r, t[1]), e = vertexOf(d, r, t[2]);
            // Height is dropped, so this points straight out from the y axis, around which the
            // stored rings must stand, those of the branches too. A flat end cap would fail here:
            // its normal is vertical and the product is 0.
            V3 radial = V3{(a.x + b.x + e.x) / 3.0f, 0.0f, (a.z + b.z + e.z) / 3.0f};
            EXPECT_GT(dot(cross(sub(b, a), sub(e, a)), radial), 0.0f) << "mesh " << m << " face " << i / 3;
        }
        // Without this the test would pass for a mesh that has no ring faces at all.
        EXPECT_GT(rings, 0) << "mesh " << m;
    }
}

TEST(TreeMeshes, IndicesStayInsideTheirMeshAndTheTemplatePointsAtThem)
{
    const TreeMeshData& d = meshes();
    int32_t vertexEnd = 0;
    for (int m = 0; m < TREE_MESH_COUNT; ++m) {
        const TreeMeshRange& r = d.meshes[m];
        EXPECT_EQ(r.baseVertex, vertexEnd) << "meshes follow each other";
        vertexEnd += r.vertexCount;
        ASSERT_LE(r.firstIndex + r.indexCount, (uint32_t)d.indexCount);
        EXPECT_EQ(r.indexCount % 3, 0u);
        for (uint32_t i = 0; i < r.indexCount; ++i) EXPECT_LT(d.indices[r.firstIndex + i], (uint32_t)r.vertexCount);
    }
    EXPECT_EQ(vertexEnd, d.vertexCount);

    uint32_t cmd[TREE_LIST_COUNT * DRAW_COMMAND_WORDS];
    treeCommandTemplate(d, cmd);
    const TreeMesh meshOfList[TREE_LIST_COUNT] = {MESH_DETAILED, MESH_DETAILED, MESH_FAR, MESH_PALM, MESH_CHEAP_FAR};
    for (int k = 0; k < TREE_LIST_COUNT; ++k) {
        const uint32_t* c = cmd + k * DRAW_COMMAND_WORDS;
        const TreeMeshRange& r = d.meshes[meshOfList[k]];
        EXPECT_EQ(c[0], r.indexCount) << "list " << k;
        EXPECT_EQ(c[1], 0u) << "instance counts start at zero";
        EXPECT_EQ(c[2], r.firstIndex);
        EXPECT_EQ(c[3], (uint32_t)r.baseVertex);
        EXPECT_EQ(c[4], 0u);
    }
}

// The detailed mesh carries six vines of nine steps and four branches; the palm nine fronds of
// five steps with three sides; the far meshes neither.
TEST(TreeMeshes, PartsOfEachMesh)
{
    const TreeMeshData& d = meshes();
    struct Want {
        TreeMesh mesh;
        int fronds, vines, branches;
    } wants[] = {
        {MESH_DETAILED, 0, 6 * 9 * 2, 4 * 5 * 3},
        {MESH_FAR, 0, 0, 0},
        {MESH_PALM, 9 * 5 * 3, 0, 0},
        {MESH_CHEAP_FAR, 0, 0, 0},
    };
    for (const Want& w : wants) {
        const TreeMeshRange& r = d.meshes[w.mesh];
        int fronds = 0, vines = 0, branches = 0;
        for (int32_t v = 0; v < r.vertexCount; ++v) {
            float part = d.vertices[4 * (r.baseVertex + v) + 3];
            fronds += part == 2.0f;
            vines += part == 3.0f;
            branches += part >= 4.0f;
        }
        EXPECT_EQ(fronds, w.fronds) << "mesh " << w.mesh;
        EXPECT_EQ(vines, w.vines) << "mesh " << w.mesh;
        EXPECT_EQ(branches, w.branches) << "mesh " << w.mesh;
    }
}

}  // namespace
