// Layer world/: the procedural world on the processor (noise, river, terrain, origin, day clock,
// ruins, birds, side valleys, lakes, falls and streams), the twins of the shader prelude. Uses
// base/ only: it neither draws nor flies.
//
// The world's seed, its origin block and the re-centring that keeps the camera's local
// position small: the process-wide world record that every world function reads.
// Local <-> world conversions go through double precision. Nothing here draws or flies.
#pragma once
#include <stdint.h>

// Side of one world block in metres (the same constant in the shader prelude).
static const double BLOCK = 8192.0;

struct WorldState {
    uint32_t seed;
    int64_t originBx, originBz;  // origin block indices; world = block * 8192 + local
    float riverPhases[8];        // radians in [0, 2 pi], already shifted for originBz
    int64_t originShifts;        // re-centrings since start (for the flight report)
};

// Written only by the main thread (world reset and simulation step).
extern WorldState gWorld;

// New seed, origin (0, 0), river phases from the seed. The shift counter is left alone.
void resetWorld(uint32_t seed);
// Stores the origin block and recomputes the river phases for its z index.
void setOriginBlock(int64_t bx, int64_t bz);
// Moves the origin to the block nearest the world position (X, Z) and returns the local
// position there, within [-4096, 4096] on both axes.
void placeOrigin(double worldX, double worldZ, float* localX, float* localZ);
// Once per simulation step, after the camera moved: when the camera's local position lies
// more than 4096 m from the block on an axis, the origin moves by one block on that axis and
// the position jumps back by 8192 m. Returns true when the origin moved; the caller then
// invalidates whatever compares with the previous frame's view.
bool recentre(float* localX, float* localZ);

// World coordinates of a local position, and back (rounded to float only at the end).
double worldX(float localX);
double worldZ(float localZ);
float localFromWorldX(double worldX);
float localFromWorldZ(double worldZ);
