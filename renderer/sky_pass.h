// The sky pass: sky colour, sun disc, stars, the cloud layer at 1900 m, haze and mist, drawn at
// depth 0 behind everything that the geometry passes wrote, over the part of the view where the
// ground can leave any sky to see.
#pragma once
#include "renderer/frame_uniforms.h"

// Where the sky can show at all: at the normalised device coordinates (x, y) where
// a0 + ax x + ay y >= 0. Every view ray that falls more steeply than the camera's height above
// the lowest ground over the draw distance meets the ground inside the drawn disc; the line is
// where the rays fall that steeply (taken for the widest horizontal reach of any ray on the
// screen, so that it is straight), moved a few pixels towards the ground.
struct SkyLine {
    float a0, ax, ay;
};
// cameraHeight: metres above the lowest ground; tanCentre and tanHalf as in the frame uniforms;
// imageHeight: pixels, for the margin. No draw distance, no height or no image: the whole view.
SkyLine skyLine(Vec3 camFwd, Vec3 camRight, Vec2 tanHalf, Vec2 tanCentre, float cameraHeight, float drawDistance,
                int32_t imageHeight);

// The sky is drawn as up to SKY_BANDS rectangles (x0, x1, y0, y1 in normalised device
// coordinates) that reach the top of the view: one per group of SKY_GROUP_COLUMNS columns of a
// grid of `columns` x `rows` cells over the view, from the lowest cell of the group that the
// ground does not cover (covered: a cell per byte, row by row from the bottom, or null for
// none) and that lies on the sky's side of the line; neighbouring groups that start alike are
// one rectangle. Returns the count.
enum { SKY_BANDS = 32, SKY_GROUP_COLUMNS = 8 };
int32_t skyBands(const SkyLine& line, const uint8_t* covered, int32_t columns, int32_t rows, Vec4 bands[SKY_BANDS]);

// groundDrawn: whether the terrain was drawn this frame; without it the sky fills the view.
void drawSky(const FrameUniforms& frame, float drawDistance, bool groundDrawn);
