// FrameUniforms: the per-frame record of matrices, camera vectors, time, sky and world tables
// that every pass reads. Rebuilt at the start of every frame; passes never change it.
#pragma once
#include <stdint.h>
#include "world/day_clock.h"
#include "renderer/gl_functions.h"
#include "renderer/terrain_patches.h"
#include "base/small_math.h"

enum { FRAME_SV_VEC4 = 12, FRAME_LAKE_MAX = 12 };

struct FrameUniforms {
    float viewProj[16];      // projection * view, column-major, camera-local frame
    float prevViewProj[16];  // last frame's, or this frame's when there is no valid previous one
    uint8_t hasPrev;
    Vec3 camPos;             // local metres, y up
    Vec3 camFwd, camRight, camUp;
    Vec2 tanHalf;            // half the output's extent in view tangents: (tan(fovY/2) * aspect, tan(fovY/2))
    Vec2 tanCentre;          // the output's centre in view tangents; (0, 0) but for a panorama's monitor
    // Where the output lies in the whole picture: whole texture coordinates = xy + output's * zw;
    // (0, 0, 1, 1) for a whole picture. The screen-space effects work in the whole's terms.
    Vec4 window;
    float wholeAspect;       // width / height of the whole picture
    Vec2 pixelOffset;        // the output's lower-left pixel in the whole picture
    float wholeViewProj[16]; // projection of the whole picture * view (where the sun lies on it)
    GLuint sharedRays;       // the whole picture's smoothed sun rays (a texture), or 0 for the output's own
    float pixelScale;        // internal image's pixels per unit of view-space slope: L metres at d cover L / d times this
    float time;              // simulation clock, seconds
    float logoAlpha, flashAlpha;
    SkyState sky;
    int32_t originBlk[2];
    uint32_t seed;
    Vec4 rivPhA, rivPhB;
    Vec2 cloudOfs;           // keeps the clouds continuous across origin moves
    int32_t patchCount;
    float range0;            // metres, always 192
    GridRule gridRule;       // how finely the terrain patches are meshed
    int32_t clock;           // hours * 100 + minutes, -1 when not shown
    Vec2 overlayShift;       // output pixels the logo, the clock and the notice are moved by
    float clockDim;          // the clock's brightness, 1 full
    const char* notice;      // text in the clock's corner, or null
    float noticeAlpha;
    int32_t routePointCount, routeVersion;
    Vec2 corridorOrigin;     // local corner of the corridor texture's 2048 m square
    uint8_t canopyOn;
    float sv[FRAME_SV_VEC4 * 4];
    float lakes[FRAME_LAKE_MAX * 4];
    float lakePhs[FRAME_LAKE_MAX];
    int32_t lakeCount, svCount;
    PatchList patches;
    MeshList meshes;         // the squares the patches are drawn as
};

// The clock field for a time of day in hours: hours * 100 + minutes (23:59 is 2359, 24:00 is 0).
int32_t clockDisplayValue(float hours);
