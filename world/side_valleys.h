// Side valleys: one candidate per 2600 m of world z, branching off the river with a flat
// climbing floor, a rill and mostly a rock step. sideCarve gives the carved height that the
// terrain takes the minimum with. Twins of shaders/prelude/30_side_valleys.glsl; the table
// uSv for the renderer is filled here too. Waterfalls at the steps live elsewhere.
#pragma once
#include <stdint.h>
#include "base/small_math.h"

static const float SV_SPACING = 2600.0f;  // metres of world z per candidate valley
static const float SV_STEP_W = 6.0f;      // metres over which the rock step rises

struct SideValley {
    bool active;
    double z0;    // world z of the mouth
    Vec2 start;   // local (x, z) of the mouth, on the river's centre line
    Vec2 d;       // unit direction of the axis, away from the river
    float L;      // length of the lower floor with its rill, 1500..3000 m
    float wf;     // floor half-width, 25..50 m
    float grad;   // floor gradient, 0.045..0.075
    float ph;     // phase of the axis meander and of the step edge, 0..6.28
    float stp;    // height of the rock step, 35..90 m, 0 without a step
    float L2;     // length of the upper run above the step, 300..600 m, 0 without a step
};

// The record of candidate k (world z interval [2600 k, 2600 (k + 1))) for the current seed
// and origin.
SideValley sideValley(int64_t k);
// Height of the side valley floors and walls at p; 1e5 where no valley is near.
float sideCarve(Vec2 p);
float svFloor(float t, float L, float grad, float stp, float L2, float c, float wf, float ph);
float svSide(float x);
float svRill(float e);
float svJag(float c, float ph);
bool svInRill(float t, float L, float stp, float L2);

// Processor only: the meander of the axis and the axis point at distance t from the mouth.
float svBend(const SideValley& v, float t);
Vec2 svPoint(const SideValley& v, float t);
// True when the valley has a step whose foot is really carved into the terrain.
bool svStepVisible(const SideValley& v);

enum { SV_TABLE_MAX = 4 };
// uSv and uSvCount: the active valleys among the four candidates around the camera, three
// vec4 each: (start.x, start.z, d.x, d.z), (L, grad, wf, ph), (stp, L2, 0, 0). Returns the count.
int32_t fillSideValleyTable(float cameraLocalZ, float out[SV_TABLE_MAX * 12]);
