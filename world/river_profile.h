// The one river: its meandering centre line, water and valley widths, canyon and river-lake
// stretches as functions of local z, and the distance of a point from the river. Twins of
// shaders/prelude/20_river.glsl. Processor-only helpers for flight and placement follow.
#pragma once
#include <stdint.h>
#include "base/small_math.h"

// Frequencies of the eight profile sines (radians per metre), as the shaders have them.
static const float RIV_K_X = 1.0f / 1150.0f, RIV_K_Y = 1.0f / 380.0f, RIV_K_Z = 1.0f / 95.0f;
static const float VAL_K_X = 1.0f / 1700.0f, VAL_K_Y = 1.0f / 730.0f, VAL_K_Z = 1.0f / 600.0f;
static const float CANYON_K = 1.0f / 1500.0f, LAKE_K = 1.0f / 1900.0f;
static const float CANYON_DEPTH = 150.0f;  // metres

// Phase i (0..7) of the current seed before any origin shift, in [0, 2 pi) for 0..5.
double riverPhaseBase(int32_t i);
// The eight phases for origin block z index bz, reduced to [0, 2 pi) and rounded to float.
void computeRiverPhases(int64_t bz, float out[8]);
// uRivPhA = phases 0..3, uRivPhB = phases 4..7 of the current origin.
void riverPhaseTable(float outA[4], float outB[4]);

float canyon(float z);       // canyon weight, 0..1
float lake(float z);         // river-lake weight, 0..1 (never inside a canyon)
float riverX(float z);       // local x of the centre line
float riverDX(float z);      // d riverX / dz (canyon weight held constant)
float riverW(float z);       // half-width of the water, 8..165 m
float valleyOpenW(float z);  // half-width of the open valley floor, 48..205 m
float canyonFloor(float z);  // half-width of the canyon floor beyond the water, 7..72 m
// Distance of p from the river centre with irregular banks; lk = lake(p.y).
float riverDist(Vec2 p, float lk);
// Bounds in x (lowest, highest) of the river's water between z0 and z1 (z0 < z1); the water is
// where riverDist(p, lake(p.y)) < riverW(p.y).
static const float RIVER_BANK_BEND = 0.5f;  // 1/m: what a bank's second derivative in z stays below
Vec2 riverSpan(float z0, float z1);

// Processor only.
float valleyFloorW(float z);
float riverXBig(float z);
float riverXCoarse(float z);
float flightLineX(float z);
// Number of the canyon period containing world z (double, metres).
int64_t canyonIndex(double worldZ);
