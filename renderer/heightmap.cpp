// Heightmap slots, their rebuild rule and the slice-per-frame drawing with heightmap_frag.
#include "renderer/heightmap.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/world_program.h"
#include "base/math_approx.h"
#include "renderer/terrain_patches.h"
#include "world/world_origin.h"

// Keeps a square map of ground heights around the camera without drawing a whole new one in a
// single frame once one exists. updateHeightmap drives it each frame: it checks whether the map in
// use still fits, draws the next slice of rows into the other slot, and swaps the slots after the
// last row. All state sits in gHeightmap, and the query functions report only on the slot in use,
// so a half-drawn map stays hidden. Slots remember their centre in world metres and turn it into
// local coordinates at each use.
static const int32_t kTopHeightsPerFrame = 32;    // terrain heights per frame for a map's highest ground
static const int32_t kMapOctaves = 4;             // heightmap_frag draws the ground with four octaves

struct HeightmapState {
    HeightmapSlot slots[2];
    bool hasInUse;
    int32_t inUse;
    bool building;
    // Means something only while building is true; rowsDrawn then counts its finished rows from
    // row 0.
    int32_t built;      // slot being built
    int32_t rowsDrawn;
    uint32_t generation;  // counts the maps that came into use, and resets
};
static HeightmapState gHeightmap;

uint32_t heightmapGeneration() { return gHeightmap.generation; }

bool heightmapNeedsRebuild(const HeightmapSlot* inUse, int32_t size, float texel, double cameraX, double cameraZ)
{
    if (!inUse || inUse->size != size || inUse->texel != texel) return true;
    // With 2048 texels of 1 m the limit is 307.2 m, tested on each axis separately.
    double limit = 0.15 * (double)size * (double)texel;
    double dx = cameraX - inUse->centreX, dz = cameraZ - inUse->centreZ;
    return dx > limit || -dx > limit || dz > limit || -dz > limit;
}

void heightmapCentre(int32_t size, float texel, Vec3 forward, double cameraX, double cameraZ, double* centreX,
                     double* centreZ)
{
    // Centres on this grid let successive maps of one size and texel sample the same world
    // positions, so heights do not shift at a swap. With 2048 texels of 1 m, a camera at x = 1000
    // looking along +x aims at 1204.8, which is floored to 1152.
    double grid = 64.0 * (double)texel;
    double ahead = (double)size * (double)texel * 0.1;
    *centreX = (double)floorToInt64((ahead * forward.x + cameraX) / grid) * grid;
    *centreZ = (double)floorToInt64((ahead * forward.z + cameraZ) / grid) * grid;
}

int32_t heightmapRowsThisFrame(bool firstMap, int32_t size, int32_t rowsDrawn)
{
    int32_t remaining = size - rowsDrawn;
    if (firstMap) return remaining;
    // A size of 2048 gives 85 rows, so a rebuild takes 25 frames, the last drawing 8 rows.
    int32_t rows = size / 24 > 8 ? size / 24 : 8;
    return rows < remaining ? rows : remaining;
}

// Local corner of a slot for the current origin block.
static Vec2 slotCorner(const HeightmapSlot& slot)
{
    double half = 0.5 * (double)slot.size * (double)slot.texel;
    return Vec2{localFromWorldX(slot.centreX - half), localFromWorldZ(slot.centreZ - half)};
}

static void startRebuild(const FrameUniforms& f, const QualityPreset& preset)
{
    // The slot in use is left alone, so it can be read until the new map is complete.
    int32_t b = gHeightmap.hasInUse ? 1 - gHeightmap.inUse : 0;
    HeightmapSlot& slot = gHeightmap.slots[b];
    if (slot.target.width != preset.heightmapSize) {
        deleteTarget(&slot.target);
        slot.target = makeTextureTarget(preset.heightmapSize, preset.heightmapSize, GL_R32F, false);
    }
    // The slot keeps its own size and texel, so a preset change during a build cannot mix two
    // scales in one map; the check after the swap notices the difference.
    slot.size = preset.heightmapSize;
    slot.texel = preset.heightmapTexel;
    slot.topKnown = false;
    heightmapCentre(slot.size, slot.texel, f.camFwd, worldX(f.camPos.x), worldZ(f.camPos.z), &slot.centreX,
                    &slot.centreZ);
    gHeightmap.building = true;
    gHeightmap.built = b;
    gHeightmap.rowsDrawn = 0;
}

static void bindInUse()
{
    gl.glActiveTexture(GL_TEXTURE0 + TEXTURE_UNIT_HEIGHTMAP);
    gl.glBindTexture(GL_TEXTURE_2D, gHeightmap.hasInUse ? gHeightmap.slots[gHeightmap.inUse].target.color : 0);
    gl.glActiveTexture(GL_TEXTURE0);
}

// Learns the highest ground of a slot, a share of terrain heights per frame.
static void learnTop(HeightmapSlot* slot, int32_t* budget)
{
    if (slot->topKnown || *budget <= 0) return;
    Vec2 corner = slotCorner(*slot);
    slot->topKnown = groundTop(corner.x, corner.y, (float)slot->size * slot->texel, kMapOctaves, budget, &slot->top);
}

void updateHeightmap(const FrameUniforms& f)
{
    const QualityPreset& preset = currentPreset();
    if (!gHeightmap.building) {
        // Checked only between builds: a moving camera does not restart a map that is half drawn.
        const HeightmapSlot* inUse = gHeightmap.hasInUse ? &gHeightmap.slots[gHeightmap.inUse] : nullptr;
        if (heightmapNeedsRebuild(inUse, preset.heightmapSize, preset.heightmapTexel, worldX(f.camPos.x),
                                  worldZ(f.camPos.z)))
            startRebuild(f, preset);
    }
    if (gHeightmap.building) {
        HeightmapSlot& slot = gHeightmap.slots[gHeightmap.built];
        int32_t rows = heightmapRowsThisFrame(!gHeightmap.hasInUse, slot.size, gHeightmap.rowsDrawn);
        bindTarget(slot.target.framebuffer, slot.size, slot.size);
        gl.glEnable(GL_SCISSOR_TEST);
        // The scissor confines the full-screen draw to this frame's rows and keeps those drawn
        // earlier.
        gl.glScissor(0, gHeightmap.rowsDrawn, slot.size, rows);
        GLuint program = gPrograms.heightmap;
        useWorldProgram(program, f);
        // Worked out again for every slice, because the origin block may have changed since the
        // last one.
        Vec2 corner = slotCorner(slot);
        gl.glUniform2f(uniformLocation(program, "uHCorner"), corner.x, corner.y);
        gl.glUniform1f(uniformLocation(program, "uHTexel"), slot.texel);
        drawFullscreen();
        gl.glDisable(GL_SCISSOR_TEST);
        gHeightmap.rowsDrawn += rows;
        if (gHeightmap.rowsDrawn >= slot.size) {
            gHeightmap.building = false;
            gHeightmap.hasInUse = true;
            gHeightmap.inUse = gHeightmap.built;
            gHeightmap.generation += 1;
        }
    }
    // The map in use first, then the one being built, so that it arrives with its top known.
    int32_t budget = kTopHeightsPerFrame;
    // Runs after the swap, so a map finished this frame already has first call on the budget.
    if (gHeightmap.hasInUse) learnTop(&gHeightmap.slots[gHeightmap.inUse], &budget);
    if (gHeightmap.building) learnTop(&gHeightmap.slots[gHeightmap.built], &budget);
    bindInUse();
}

void resetHeightmap()
{
    // Counts up here too, so that anything derived from the old map is seen as stale; the textures
    // stay allocated for reuse.
    gHeightmap.generation += 1;
    gHeightmap.hasInUse = false;
    gHeightmap.building = false;
    gHeightmap.rowsDrawn = 0;
}

bool heightmapInUse(Vec2* originLocal, float* sizeMetres)
{
    if (!gHeightmap.hasInUse) return false;
    const HeightmapSlot& slot = gHeightmap.slots[gHeightmap.inUse];
    *originLocal = slotCorner(slot);
    *sizeMetres = (float)slot.size * slot.texel;
    return true;
}

const HeightmapSlot* heightmapSlotInUse() { return gHeightmap.hasInUse ? &gHeightmap.slots[gHeightmap.inUse] : nullptr; }

bool heightmapTop(float* top)
{
    const HeightmapSlot* slot = heightmapSlotInUse();
    if (!slot || !slot->topKnown) return false;
    *top = slot->top;
    return true;
}
