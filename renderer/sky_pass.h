// The sky pass: sky colour, sun disc, stars, the cloud layer at 1900 m, haze and mist, drawn at
// depth 0 behind everything that the geometry passes wrote, over the part of the view where the
// ground can leave any sky to see.
#pragma once
#include "renderer/frame_uniforms.h"

// The triangle the sky is drawn with, in normalised device coordinates.
struct SkyCover {
    int32_t kind;  // SKY_NONE, SKY_WHOLE (the full-screen triangle) or SKY_PART (corners)
    Vec2 corners[3];
};
enum { SKY_NONE = 0, SKY_WHOLE = 1, SKY_PART = 2 };

// Every view ray that falls more steeply than the camera's height above the lowest ground over
// the draw distance meets the ground inside the drawn disc; the sky can show only above the line
// on the screen where the rays fall that steeply (taken for the widest horizontal reach of any
// ray on the screen, so that the line is straight and the part a half-plane), and a margin of a
// few pixels. cameraHeight: metres above the lowest ground; tanCentre and tanHalf as in the
// frame uniforms; imageHeight: pixels, for the margin.
SkyCover skyCover(Vec3 camFwd, Vec3 camRight, Vec2 tanHalf, Vec2 tanCentre, float cameraHeight, float drawDistance,
                  int32_t imageHeight);

// groundDrawn: whether the terrain covered the screen below the line this frame; without it the
// sky fills the whole view.
void drawSky(const FrameUniforms& frame, float drawDistance, bool groundDrawn);
